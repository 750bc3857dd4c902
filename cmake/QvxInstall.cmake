# Where `cmake --install` puts things, following the GNU install directories.
#
# Linux: the tool in bin/, the module, the surface library and the resource
# module in lib/quorvantix (ZelSurface.dll and plugins/, the layout the
# module expects), which the tool finds from its own bin/. Windows: the
# dist layout at the prefix, as a host unpacks it.
#
# Components: runtime (the tool and the binaries it loads), doc (manual
# page, bash completion, the host integrators' text) and frei0r, for the
# frei0r plug-ins, which install into QVX_INSTALL_FREI0R_DIR, where frei0r
# hosts look for them. Every package takes all three.
include(GNUInstallDirs)
# A package holds what was built and tested: CPack must not rebuild the
# tree first, as the package tests make packages while other tests run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

if(WIN32)
  set(QVX_INSTALL_MODULE_DIR .)
  set(QVX_INSTALL_TOOL_DIR bin)
else()
  set(QVX_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/quorvantix)
  set(QVX_INSTALL_TOOL_DIR ${CMAKE_INSTALL_BINDIR})
endif()
set(QVX_INSTALL_PLUGIN_DIR ${QVX_INSTALL_MODULE_DIR}/plugins)
# On Windows beside the module's files, where the plug-ins look from their
# own folder, as in the dist layout.
if(WIN32)
  set(QVX_INSTALL_FREI0R_DIR frei0r-1)
else()
  set(QVX_INSTALL_FREI0R_DIR ${CMAKE_INSTALL_LIBDIR}/frei0r-1)
endif()

# The tool's way from its bin/ to the installed module folder, relative so
# that the tree works under any prefix.
file(RELATIVE_PATH QVX_MODULE_DIR_FROM_BIN
     ${CMAKE_INSTALL_PREFIX}/${QVX_INSTALL_TOOL_DIR}
     ${CMAKE_INSTALL_PREFIX}/${QVX_INSTALL_MODULE_DIR})
if(QVX_MODULE_DIR_FROM_BIN STREQUAL "")
  set(QVX_MODULE_DIR_FROM_BIN .)
endif()

# Installs a library of the layout into directory, without the import
# library a Windows build also makes (hosts load, never link, these).
function(qvx_install_dll target directory)
  if(WIN32)
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${directory}
            COMPONENT runtime)
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${directory}
                              COMPONENT runtime)
  endif()
endfunction()
