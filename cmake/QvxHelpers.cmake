# Build conventions shared by every folder.

set(QVX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(QVX_PLUGIN_DIR ${QVX_DIST_DIR}/plugins)
# Test executables live together so that each finds dist/ beside it.
set(QVX_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

function(qvx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wno-missing-field-initializers)
  if(QVX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Links the compiler runtime statically on Windows: a host machine has no
# mingw runtime DLLs.
function(qvx_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc
                        -static-libstdc++)
  endif()
endfunction()

# A shared library with a fixed file name and the given directory, the same
# on every platform (ZelSurface.dll, Quorvantix.dll).
function(qvx_named_dll target file_name directory)
  set_target_properties(
    ${target}
    PROPERTIES PREFIX ""
               OUTPUT_NAME ${file_name}
               SUFFIX ".dll"
               RUNTIME_OUTPUT_DIRECTORY ${directory}
               LIBRARY_OUTPUT_DIRECTORY ${directory})
  qvx_static_runtime(${target})
  if(NOT WIN32)
    # The library's own calls to its exported names stay inside it.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
    if(NOT QVX_SANITIZE)
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()

# qvx_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...])
function(qvx_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock qvx_test_main
                                        qvx_test_support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           ${QVX_TEST_BIN_DIR})
  qvx_warnings(${name})
  qvx_static_runtime(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()
