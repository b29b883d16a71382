# `make package`: a Debian package of what `make install` puts in place, under
# /usr, with the copyright file and changelog Debian asks for. The library
# dependencies are found by dpkg-shlibdeps from the programs themselves.
set(WB_MAINTAINER "Workbench maintainers <workbench@example.org>"
    CACHE STRING "The maintainer named in the Debian package")

# Debian's doc folder holds the licence in its own format (copyright) and a
# compressed changelog; neither belongs to a plain install.
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/debian/changelog
          > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME workbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${WB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs that need other programs at run time add them here: wbstudy runs
# its conditions through GNU parallel and draws with gnuplot.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "parallel, gnuplot-nox | gnuplot")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "interactive workbench for Monte Carlo studies of robust estimators")
# The long description; CPack puts the summary in front and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two text-mode programs, rovak and rovin, two editions of one statistics
workbench, and wbstudy, which runs and summarises simulation studies with
them. In one pass each obtains M samples of N values, from a number
file, a simulation of 17 distributions, the keyboard, or the results of the
previous pass, and reports for every sample a chosen list of 27 classical
and robust statistics (mean, median, trimmed means, biweight, MAD,
confidence intervals, ...) or a text histogram, on the screen, a printer
file and a results file that the next pass reads back.

Studies repeat number for number: rovin from the seed it asks for, rovak
from the time of day that --clock fixes.")
set(CPACK_STRIP_FILES ON)
# One package of everything, the Debian files included.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
include(CPack)
