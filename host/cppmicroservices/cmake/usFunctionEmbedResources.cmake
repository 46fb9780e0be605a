# usFunctionEmbedResources(TARGET target [APPEND] [BUNDLE_NAME name] [WORKING_DIRECTORY dir] [FILES manifest.json]):
# the own runtime's form of the CppMicroServices function of this name. After
# each link of the target, qd-embed-resources appends the bundle's resource
# archive to its library file (the CppMicroServices APPEND mode): the
# manifest deflated, then the bundle's directory entry.
function(usFunctionEmbedResources)
  cmake_parse_arguments(US_RESOURCE "APPEND;LINK" "TARGET;BUNDLE_NAME;WORKING_DIRECTORY;COMPRESSION_LEVEL"
                        "FILES;ZIP_ARCHIVES" ${ARGN})
  if(NOT US_RESOURCE_TARGET)
    message(FATAL_ERROR "usFunctionEmbedResources: TARGET is missing")
  endif()
  if(US_RESOURCE_LINK)
    message(FATAL_ERROR "usFunctionEmbedResources(${US_RESOURCE_TARGET}): LINK mode is not supported by the "
                        "project's own runtime; its bundles carry their archive appended")
  endif()
  if(US_RESOURCE_FILES OR US_RESOURCE_ZIP_ARCHIVES)
    usFunctionAddResources(${ARGN})
  endif()
  get_target_property(manifest ${US_RESOURCE_TARGET} _qd_resource_manifest)
  get_target_property(bundleName ${US_RESOURCE_TARGET} _qd_resource_bundle_name)
  if(NOT manifest)
    message(FATAL_ERROR "usFunctionEmbedResources(${US_RESOURCE_TARGET}): no resources were added")
  endif()
  add_dependencies(${US_RESOURCE_TARGET} qd-embed-resources)
  # A changed manifest relinks the library, which appends the new archive.
  set_property(TARGET ${US_RESOURCE_TARGET} APPEND PROPERTY LINK_DEPENDS ${manifest})
  add_custom_command(TARGET ${US_RESOURCE_TARGET} POST_BUILD
    COMMAND qd-embed-resources --library $<TARGET_FILE:${US_RESOURCE_TARGET}> --bundle-name ${bundleName}
            --manifest ${manifest}
    COMMENT "Appending the resource archive of ${bundleName}"
    VERBATIM)
endfunction()
