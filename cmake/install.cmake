# What `cmake --install` puts where besides the programs (each target installs itself:
# runvex_tool, runvex_player, the spreadsheet module), and the Debian package CPack makes of it
# (scripts/package). Tests, benchmarks, fuzzers and test programs install nothing.
install(FILES ${CMAKE_SOURCE_DIR}/include/runvex/plugin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/runvex)
# Beside the examples as in this repository, so the "$schema" of every example names it.
install(FILES ${CMAKE_SOURCE_DIR}/docs/runvex-script.schema.json DESTINATION ${RUNVEX_INSTALL_DATADIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME runvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Runvex")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop macro player")
# The lines below the summary; CPack indents them as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A player executable is the program's own binary with a package of action
scripts appended: at start it finds the package in its own file, loads the
scripts and plays them on the X desktop. runvex-pack makes players from scripts
written by hand in a JSON source form (runvex-script), runvex-describe shows
what a player holds, runvex-record records the input of the X desktop as a
script, runvex-capture cuts pictures for picture steps out of the screen, and
runvex-sim plays on a simulated desktop and writes what it does to a trace.")
set(CPACK_PACKAGE_CONTACT "Runvex developers <runvex@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Depends are the libraries the programs link, as dpkg-shlibdeps reads them from the binaries
# (cmake/deb-depends.cmake, run by cpack). The spreadsheet module is left out: it links the
# office's UNO libraries, which only a script that opens a workbook needs. What a player loads
# only when a script asks for it is recommended or suggested.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libsqlite3-0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "libreoffice-calc-nogui | libreoffice-calc, libodbc2, bash-completion, x-window-manager")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/deb-depends.cmake)
set(deb_binaries)
foreach(kind RUNVEX_TOOLS RUNVEX_PLAYERS)
  get_property(targets GLOBAL PROPERTY ${kind})
  foreach(target ${targets})
    list(APPEND deb_binaries $<TARGET_FILE:${target}>)
  endforeach()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deb-depends.cmake CONTENT
"set(RUNVEX_DEB_BINARIES \"${deb_binaries}\")
include(${CMAKE_SOURCE_DIR}/cmake/deb-depends.cmake)
")
include(CPack)

# Everything the installation holds, which scripts/package builds before it packs.
add_custom_target(runvex_installed)
foreach(kind RUNVEX_TOOLS RUNVEX_PLAYERS)
  get_property(targets GLOBAL PROPERTY ${kind})
  add_dependencies(runvex_installed ${targets})
endforeach()
add_dependencies(runvex_installed runvex_man)
if(TARGET runvex_calc)
  add_dependencies(runvex_installed runvex_calc)
endif()
