# Installation: the host libraries, the service runtime (the project's own,
# or none when a CppMicroServices installation serves), the bundle, the host
# program and the CMake package qd_algorithm_factory.
#
# Installed libraries carry versioned sonames and find each other through
# $ORIGIN-relative run paths; libraries of an outside installation (a real
# CppMicroServices) are found through its absolute directory.

include(CMakePackageConfigHelpers)

set(QD_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qd_algorithm_factory)
set(QD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qd_algorithm_factory)
set(QD_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/qd_algorithm_factory)
# The build tree keeps the installation's layout, so that host programs find
# their files relative to themselves in both.
file(RELATIVE_PATH QD_BIN_TO_LIB ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH QD_BIN_TO_DATA ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QD_INSTALL_DATADIR})
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)

# qd_versioned_library(target): the project's version as the library's
# version and its major number as the soname's; installed, it finds the
# libraries beside it.
function(qd_versioned_library target)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
endfunction()

# qd_install_libraries(targets...): installs shared libraries into the
# package's export set.
function(qd_install_libraries)
  install(TARGETS ${ARGN} EXPORT qd_algorithm_factoryTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# qd_install_bundle(target): a bundle library, loaded by path: installed with
# its plain-named link, outside the export set.
function(qd_install_bundle target)
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# qd_install_program(target): a host program in bin/, finding the libraries
# in lib/.
function(qd_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${QD_BIN_TO_LIB}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# qd_install_package(): the target qd::host (the host interfaces' headers and
# libraries and the service framework), the package's config and version
# files, and the headers.
function(qd_install_package)
  add_library(qd_host INTERFACE)
  add_library(qd::host ALIAS qd_host)
  set_target_properties(qd_host PROPERTIES EXPORT_NAME host)
  set(libraries)
  foreach(lib qdhost_foundation qdhost_alm qdhost_metric qdhost_interpreter qdhost_fl qdhost_ca_utils)
    if(TARGET ${lib})
      list(APPEND libraries ${lib})
    endif()
  endforeach()
  target_link_libraries(qd_host INTERFACE ${libraries} CppMicroServices)
  install(TARGETS qd_host EXPORT qd_algorithm_factoryTargets)

  install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/ DESTINATION ${QD_INSTALL_INCLUDEDIR}/host
    FILES_MATCHING PATTERN "*.hpp"
    PATTERN cppmicroservices EXCLUDE)

  # The example model and the schema of the model format, also in the build
  # tree's share/ for the programs run from there.
  foreach(file examples/plant.json dashboard/model/model.schema.json)
    get_filename_component(name ${file} NAME)
    set(folder)
    if(file MATCHES "^examples/")
      set(folder /examples)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/${file} ${PROJECT_BINARY_DIR}/${QD_INSTALL_DATADIR}${folder}/${name} COPYONLY)
    install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${QD_INSTALL_DATADIR}${folder})
  endforeach()

  install(EXPORT qd_algorithm_factoryTargets NAMESPACE qd:: DESTINATION ${QD_INSTALL_CMAKEDIR})

  set(QD_BUNDLE_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}cvdashboard_qd_algorithm_factory${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(QD_DS_RUNTIME_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}${QD_OWN_RUNTIME_PREFIX}declarativeservices${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(QD_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qd_algorithm_factoryConfig.cmake.in
    ${PROJECT_BINARY_DIR}/qd_algorithm_factoryConfig.cmake
    INSTALL_DESTINATION ${QD_INSTALL_CMAKEDIR}
    PATH_VARS QD_INSTALL_LIBDIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/qd_algorithm_factoryConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/qd_algorithm_factoryConfig.cmake
                ${PROJECT_BINARY_DIR}/qd_algorithm_factoryConfigVersion.cmake
          DESTINATION ${QD_INSTALL_CMAKEDIR})
endfunction()
