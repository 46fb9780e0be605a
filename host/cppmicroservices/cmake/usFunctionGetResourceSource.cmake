# usFunctionGetResourceSource(TARGET target OUT var [APPEND|LINK]): the own
# runtime's form of the CppMicroServices function of this name, which names
# a generated source that the target must compile for its resources to be
# built. The own runtime appends its archive after the link and needs none,
# so `var` is left as it is.
function(usFunctionGetResourceSource)
  cmake_parse_arguments(_res "LINK;APPEND" "TARGET;OUT" "" ${ARGN})
  if(NOT _res_TARGET OR NOT _res_OUT)
    message(FATAL_ERROR "usFunctionGetResourceSource: TARGET and OUT are required")
  endif()
  if(_res_LINK)
    message(FATAL_ERROR "usFunctionGetResourceSource(${_res_TARGET}): LINK mode is not supported by the project's "
                        "own runtime; its bundles carry their archive appended")
  endif()
endfunction()
