# qd_embed_resources(target BUNDLE_NAME name MANIFEST file): after each link
# of `target`, appends the bundle's resource archive to its library file.
function(qd_embed_resources target)
  cmake_parse_arguments(ARG "" "BUNDLE_NAME;MANIFEST" "" ${ARGN})
  add_dependencies(${target} qd-embed-resources)
  # A changed manifest relinks the library, which appends the new archive.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_MANIFEST})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND qd-embed-resources --library $<TARGET_FILE:${target}> --bundle-name ${ARG_BUNDLE_NAME}
            --manifest ${ARG_MANIFEST}
    COMMENT "Appending the resource archive of ${ARG_BUNDLE_NAME}"
    VERBATIM)
endfunction()
