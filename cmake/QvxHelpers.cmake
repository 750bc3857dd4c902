# Build conventions shared by every folder.

set(QVX_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(QVX_PLUGIN_DIR ${QVX_DIST_DIR}/plugins)
# The dist binaries' debug information, beside dist/.
set(QVX_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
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
    # The sanitizers' runtimes are the executable's.
    if(NOT QVX_SANITIZE AND NOT QVX_TSAN)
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

# Version information for the Windows binaries, all from project(VERSION).
set(QVX_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# Writes the VERSIONINFO script of file_name (kind APP or DLL) and returns
# its path in out_var.
function(qvx_version_script out_var file_name kind description product)
  set(qvx_file_name ${file_name})
  get_filename_component(qvx_internal_name ${file_name} NAME_WE)
  if(kind STREQUAL "APP")
    set(qvx_file_type 1)
  else()
    set(qvx_file_type 2)
  endif()
  set(qvx_description ${description})
  set(qvx_product ${product})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${qvx_internal_name}.version.rc)
  configure_file(${QVX_VERSION_TEMPLATE} ${script} @ONLY)
  set(${out_var} ${script} PARENT_SCOPE)
endfunction()

# A binary of the dist (Quorvantix.dll, ZelSurface.dll, quorvantix.exe): on
# Windows it carries its version block, and its debug information goes to
# QVX_DEBUG_DIR/<file>.debug, which the binary names in a debug link, so
# that what ships stays small and a debugger still finds the symbols.
# On Linux, where an ELF file has no resources, the version goes into a
# section of its own, .qvx_version, which nothing loads and --version reads.
set(QVX_VERSION_SECTION_FILE ${CMAKE_BINARY_DIR}/qvx_version.txt)
file(CONFIGURE OUTPUT ${QVX_VERSION_SECTION_FILE} CONTENT "@PROJECT_VERSION@")

function(qvx_dist_binary target file_name kind description product)
  if(NOT WIN32)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                                                  ${QVX_VERSION_SECTION_FILE})
    add_custom_command(
      TARGET ${target}
      POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --add-section
              .qvx_version=${QVX_VERSION_SECTION_FILE} $<TARGET_FILE:${target}>
      VERBATIM)
    return()
  endif()
  qvx_version_script(script ${file_name} ${kind} "${description}" "${product}")
  target_sources(${target} PRIVATE ${script})
  set(debug_file ${QVX_DEBUG_DIR}/${file_name}.debug)
  add_custom_command(
    TARGET ${target}
    POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QVX_DEBUG_DIR}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug
            --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# qvx_add_fuzz(NAME SOURCES ... [OWNERS ...] [LIBS ...] SEEDS DIR SECONDS N
#              RSS_MB N [ARGS ...] [NO_WARNINGS])
# A libFuzzer target with the code under test compiled in, so that
# libFuzzer sees its coverage, reading the headers of the OWNERS targets as
# they declare them; and its bounded test, which fuzzes from the seeds into
# a corpus of the build tree, so that the seeds stay as they are.
function(qvx_add_fuzz name)
  cmake_parse_arguments(F "NO_WARNINGS" "SEEDS;SECONDS;RSS_MB"
                        "SOURCES;OWNERS;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  foreach(owner ${F_OWNERS})
    target_include_directories(
      ${name} PRIVATE $<TARGET_PROPERTY:${owner},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_link_libraries(${name} PRIVATE ${F_LIBS} qvx_platform)
  set(flags -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_compile_options(${name} PRIVATE ${flags})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                           ${QVX_TEST_BIN_DIR})
  if(NOT F_NO_WARNINGS)
    qvx_warnings(${name})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${F_SECONDS}
                   -rss_limit_mb=${F_RSS_MB} -timeout=10 -print_final_stats=1
                   ${F_ARGS} ${corpus} ${F_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
