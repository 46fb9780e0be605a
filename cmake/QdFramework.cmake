# Which service framework the project builds on.
#
# QD_FRAMEWORK=own   the project's own runtime in host/cppmicroservices
# QD_FRAMEWORK=real  an installed CppMicroServices 3 (CppMicroServices_DIR or
#                    CMAKE_PREFIX_PATH says where); configure stops when it
#                    is not found
# QD_FRAMEWORK=auto  real when CppMicroServices_DIR is given or an
#                    installation is found, own otherwise
#
# Sets QD_REAL_FRAMEWORK (ON or OFF) and QD_OWN_RUNTIME_PREFIX, the file-name
# prefix of the own runtime's libraries, which no CppMicroServices library
# shares, so that one is never taken for the other.

set(QD_FRAMEWORK auto CACHE STRING "Service framework: auto, own (the project's runtime) or real (CppMicroServices 3)")
set_property(CACHE QD_FRAMEWORK PROPERTY STRINGS auto own real)
if(NOT QD_FRAMEWORK MATCHES "^(auto|own|real)$")
  message(FATAL_ERROR "QD_FRAMEWORK is \"${QD_FRAMEWORK}\"; it must be auto, own or real")
endif()

set(QD_OWN_RUNTIME_PREFIX qdus_)
set(_qd_cppms_components Framework ServiceComponent usAsyncWorkService DeclarativeServices)

set(_qd_asked_for_real OFF)
if(QD_FRAMEWORK STREQUAL "real" OR (QD_FRAMEWORK STREQUAL "auto" AND CppMicroServices_DIR
                                    AND NOT CppMicroServices_DIR MATCHES "-NOTFOUND$"))
  set(_qd_asked_for_real ON)
endif()

if(_qd_asked_for_real)
  # find_package replaces a directory where it finds nothing.
  set(_qd_asked_dir "${CppMicroServices_DIR}")
  find_package(CppMicroServices 3 CONFIG COMPONENTS ${_qd_cppms_components})
  if(NOT CppMicroServices_FOUND)
    list(JOIN _qd_cppms_components ", " _qd_components_text)
    message(FATAL_ERROR
      "CppMicroServices 3 with the components ${_qd_components_text} was asked for "
      "(QD_FRAMEWORK=${QD_FRAMEWORK}, CppMicroServices_DIR=${_qd_asked_dir}) but was not found. "
      "Point CppMicroServices_DIR at its share/cppmicroservices3/cmake folder, or configure with "
      "-DQD_FRAMEWORK=own for the project's own runtime.")
  endif()
  set(QD_REAL_FRAMEWORK ON)
elseif(QD_FRAMEWORK STREQUAL "auto")
  find_package(CppMicroServices 3 CONFIG QUIET COMPONENTS ${_qd_cppms_components})
  set(QD_REAL_FRAMEWORK ${CppMicroServices_FOUND})
else()
  set(QD_REAL_FRAMEWORK OFF)
endif()

if(QD_REAL_FRAMEWORK)
  message(STATUS "Service framework: CppMicroServices ${CppMicroServices_VERSION} (${CppMicroServices_DIR})")
else()
  message(STATUS "Service framework: the project's own runtime (host/cppmicroservices)")
endif()
