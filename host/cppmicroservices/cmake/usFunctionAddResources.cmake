# usFunctionAddResources(TARGET target [BUNDLE_NAME name] [WORKING_DIRECTORY dir] FILES manifest.json):
# the own runtime's form of the CppMicroServices function of this name. It
# records the bundle's manifest for usFunctionEmbedResources; the bundle name
# defaults to the target's US_BUNDLE_NAME property. The own runtime's bundles
# carry only their manifest, so any other resource is refused.
function(usFunctionAddResources)
  cmake_parse_arguments(US_RESOURCE "" "TARGET;BUNDLE_NAME;WORKING_DIRECTORY;COMPRESSION_LEVEL"
                        "FILES;ZIP_ARCHIVES" ${ARGN})
  if(NOT US_RESOURCE_TARGET)
    message(FATAL_ERROR "usFunctionAddResources: TARGET is missing")
  endif()
  if(NOT US_RESOURCE_BUNDLE_NAME)
    get_target_property(US_RESOURCE_BUNDLE_NAME ${US_RESOURCE_TARGET} US_BUNDLE_NAME)
    if(NOT US_RESOURCE_BUNDLE_NAME)
      message(FATAL_ERROR "usFunctionAddResources(${US_RESOURCE_TARGET}): BUNDLE_NAME or the US_BUNDLE_NAME "
                          "target property is required")
    endif()
  endif()
  if(US_RESOURCE_ZIP_ARCHIVES OR US_RESOURCE_COMPRESSION_LEVEL)
    message(FATAL_ERROR "usFunctionAddResources(${US_RESOURCE_TARGET}): ZIP_ARCHIVES and COMPRESSION_LEVEL are "
                        "not supported by the project's own runtime")
  endif()
  if(NOT US_RESOURCE_FILES STREQUAL "manifest.json")
    message(FATAL_ERROR "usFunctionAddResources(${US_RESOURCE_TARGET}): FILES \"${US_RESOURCE_FILES}\": the "
                        "project's own runtime embeds only a bundle's manifest.json")
  endif()
  if(NOT US_RESOURCE_WORKING_DIRECTORY)
    set(US_RESOURCE_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(NOT IS_ABSOLUTE ${US_RESOURCE_WORKING_DIRECTORY})
    set(US_RESOURCE_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${US_RESOURCE_WORKING_DIRECTORY})
  endif()
  set_target_properties(${US_RESOURCE_TARGET} PROPERTIES
    _qd_resource_bundle_name ${US_RESOURCE_BUNDLE_NAME}
    _qd_resource_manifest ${US_RESOURCE_WORKING_DIRECTORY}/manifest.json)
endfunction()
