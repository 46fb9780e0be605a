# Warnings, sanitizers and the helpers every directory uses.

add_compile_options(-Wall -Wextra -Wpedantic)
if(QD_WERROR)
  add_compile_options(-Werror)
endif()

if(QD_SANITIZE)
  string(REPLACE ";" "," _qd_san "${QD_SANITIZE}")
  add_compile_options(-fsanitize=${_qd_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_qd_san})
endif()

# qd_use_program_allocator(target): the program's allocator, mimalloc, serves
# `target`'s whole process (the host libraries and the bundle too): linked
# ahead of the C library, its malloc and free are the ones every library
# finds. A sanitizer's build keeps the allocator the sanitizer brings.
if(NOT QD_SANITIZE)
  find_package(mimalloc 2.0 REQUIRED)
endif()
function(qd_use_program_allocator target)
  if(NOT QD_SANITIZE)
    # Linked even where nothing names mimalloc's own functions.
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed mimalloc -Wl,--pop-state)
  endif()
endfunction()

# qd_host_library(name SOURCES... [LINKS...]): one shared library per host
# library, default visibility, as the real host ships them; versioned and
# installed. Its headers are included by their path from the source root
# ("host/alm/Artifact.hpp"), installed under the package's include folder.
function(qd_host_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${QD_INSTALL_INCLUDEDIR}>)
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  qd_versioned_library(${name})
  qd_install_libraries(${name})
endfunction()

# qd_test(name SOURCES... LINKS... [LABELS...]): one GoogleTest executable
# registered with CTest.
function(qd_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
