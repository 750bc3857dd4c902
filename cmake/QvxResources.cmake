# Resource-only PE modules, made the same way for every platform: windres
# compiles the script, the PE linker makes a DLL with no entry point.
find_program(QVX_WINDRES x86_64-w64-mingw32-windres REQUIRED)
find_program(QVX_PE_LD x86_64-w64-mingw32-ld REQUIRED)

# qvx_add_resource_module(TARGET RC script OUTPUT file
#                         [VERSION_RC script] [INCLUDE_DIRS dir...]
#                         [DEPENDS file-or-target...])
# VERSION_RC is a second script, linked in beside the first, so that the
# one translators edit holds only texts and pictures.
function(qvx_add_resource_module target)
  cmake_parse_arguments(R "" "RC;OUTPUT;VERSION_RC" "INCLUDE_DIRS;DEPENDS"
                        ${ARGN})
  get_filename_component(rc_abs ${R_RC} ABSOLUTE)
  get_filename_component(rc_dir ${rc_abs} DIRECTORY)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.o)
  set(includes -I ${rc_dir})
  foreach(dir ${R_INCLUDE_DIRS})
    list(APPEND includes -I ${dir})
  endforeach()
  get_filename_component(out_dir ${R_OUTPUT} DIRECTORY)
  set(objects ${object})
  set(version_commands)
  if(R_VERSION_RC)
    set(version_object ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.res.o)
    list(APPEND objects ${version_object})
    set(version_commands COMMAND ${QVX_WINDRES} -O coff -i ${R_VERSION_RC} -o
                         ${version_object})
  endif()
  add_custom_command(
    OUTPUT ${R_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${QVX_WINDRES} --codepage=65001 ${includes} -O coff -i ${rc_abs}
            -o ${object}
    ${version_commands}
    # No link time stamp: the file is the same on every build and platform.
    COMMAND ${QVX_PE_LD} --dll --entry=0 -s --no-insert-timestamp -o
            ${R_OUTPUT} ${objects}
    DEPENDS ${rc_abs} ${R_VERSION_RC} ${R_DEPENDS}
    COMMENT "Resource module ${R_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${R_OUTPUT})
endfunction()
