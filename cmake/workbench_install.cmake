# What `make install` puts in place, under the usual GNU directories:
# the programs in bin, their man pages in share/man/man1, README and LICENSE
# in share/doc/workbench, wbstudy's example templates in its examples/. A further program is one more wb_install_programs()
# and one more wb_add_man_page() (man/CMakeLists.txt).
include(GNUInstallDirs)

function(wb_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(WB_EXAMPLE_TEMPLATES intervals.txt location.txt location-rovak.txt location-long.txt
                          t-gaussian.txt t-contaminated.txt)
list(TRANSFORM WB_EXAMPLE_TEMPLATES PREPEND ${CMAKE_SOURCE_DIR}/study/examples/)
install(FILES ${WB_EXAMPLE_TEMPLATES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# `make uninstall` removes what the last install wrote, as its manifest lists.
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
                  COMMENT "Removing the installed files")
