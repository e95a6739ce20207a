# Install layout and packages.
#
# Linux (GNUInstallDirs): the host program in bin/, the application library in the private folder
# lib/<multiarch>/zerna/ that the host finds through its RUNPATH, the menu entry, the AppStream
# data, the hicolor icons, manual pages and the Debian copyright and changelog. Two components,
# each its own .deb (scripts/package): "zerna", the program, and "simulator", the job-service
# simulator with its demo data.
# Windows: the layout the host expects there, the library in data/ beside the program.
include(GNUInstallDirs)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

if(WIN32)
  if(TARGET brakon_corte_zerna)
    install(TARGETS brakon_corte_zerna RUNTIME DESTINATION . COMPONENT zerna)
    install(TARGETS app RUNTIME DESTINATION data LIBRARY DESTINATION data COMPONENT zerna)
  endif()
  install(TARGETS zerna-job-service-sim RUNTIME DESTINATION . COMPONENT simulator)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/job_service_sim/demo-data/ DESTINATION demo-data
    COMPONENT simulator PATTERN "*.py" EXCLUDE)
  return()
endif()

set(ZERNA_DEB_PACKAGE zerna)
set(ZERNA_DEB_SIM_PACKAGE zerna-job-service-sim)
set(_gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

# Manual pages and changelogs go in compressed, as Debian has them.
function(_zerna_gzip source target)
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

function(_zerna_debian_docs component package)
  set(ZERNA_DEB_PACKAGE ${package})
  configure_file(${_pkg}/debian/changelog.in ${_gen}/${package}/changelog @ONLY)
  _zerna_gzip(${_gen}/${package}/changelog ${_gen}/${package}/changelog.gz)
  install(FILES ${_pkg}/debian/copyright ${_gen}/${package}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

function(_zerna_man_page component page)
  _zerna_gzip(${_pkg}/${page} ${_gen}/${page}.gz)
  install(FILES ${_gen}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The program.
if(TARGET brakon_corte_zerna)
  # Relative to the program, so any prefix works; the build tree keeps loading from data/. Built
  # with it from the start: CMake would otherwise reserve the room with empty entries, which the
  # loader reads as the current folder.
  file(RELATIVE_PATH _bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/zerna)
  set_target_properties(brakon_corte_zerna PROPERTIES INSTALL_RPATH "\$ORIGIN/${_bin_to_lib}"
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS brakon_corte_zerna RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zerna)
  install(TARGETS app LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zerna COMPONENT zerna)

  set(_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(_size 48 128 256)
    install(FILES ${_pkg}/icons/${ZERNA_DESKTOP_ID}-${_size}.png DESTINATION ${_icons}/${_size}x${_size}/apps
      RENAME ${ZERNA_DESKTOP_ID}.png COMPONENT zerna)
  endforeach()
  install(FILES ${_pkg}/icons/${ZERNA_DESKTOP_ID}.svg DESTINATION ${_icons}/scalable/apps COMPONENT zerna)
  install(FILES ${_pkg}/${ZERNA_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT zerna)
  configure_file(${_pkg}/${ZERNA_DESKTOP_ID}.metainfo.xml ${_gen}/${ZERNA_DESKTOP_ID}.metainfo.xml @ONLY)
  install(FILES ${_gen}/${ZERNA_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT zerna)
  _zerna_man_page(zerna brakon_corte_zerna.1)
  _zerna_debian_docs(zerna ${ZERNA_DEB_PACKAGE})
endif()

# The simulator and its demo data (the generator script stays in the source tree).
install(TARGETS zerna-job-service-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/job_service_sim/demo-data/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${ZERNA_DEB_SIM_PACKAGE}/demo-data COMPONENT simulator
  PATTERN "*.py" EXCLUDE)
_zerna_man_page(simulator zerna-job-service-sim.1)
_zerna_debian_docs(simulator ${ZERNA_DEB_SIM_PACKAGE})

# The .deb packages: zerna_<version>_<arch>.deb and zerna-job-service-sim_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZERNA_DEB_PACKAGE})
set(CPACK_PACKAGE_VENDOR ${ZERNA_ORGANIZATION})
set(CPACK_PACKAGE_CONTACT "Brakon <zerna@brakon.pt>")
set(CPACK_PACKAGE_VERSION ${ZERNA_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zerna simulator)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ZERNA_PACKAGE_NAME ${ZERNA_DEB_PACKAGE})
# What the program loads at run time, which dpkg-shlibdeps cannot see: the SQLite driver of Qt SQL,
# libsecret (QtKeychain's way to the Secret Service), libcups (the table-2 back end) and the
# toolkit's display plug-ins.
set(CPACK_DEBIAN_ZERNA_PACKAGE_DEPENDS "libqt6sql6-sqlite, libsecret-1-0, libcups2, qt6-qpa-plugins")
set(CPACK_DEBIAN_ZERNA_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-translations-l10n")
set(CPACK_DEBIAN_ZERNA_PACKAGE_SUGGESTS ${ZERNA_DEB_SIM_PACKAGE})
set(CPACK_COMPONENT_ZERNA_DESCRIPTION
  "cutting-room client: sends R01 files to the glass cutting tables
Operators log in to the shop's job service, browse the cutting processes of
the two cutting tables, open one to see its glass sheets, pieces, R01 file,
drawings and send log, and send the R01 file to a table: table 1 over a
serial line, table 2 as one raw job into a CUPS printer queue. Every send is
registered back on the service. Operator texts are European Portuguese.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ${ZERNA_DEB_SIM_PACKAGE})
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
  "simulated job service for trying the Zerna client
Serves the job service's login, queries and send registration over HTTPS on
port 443 of a loopback address, with demo processes for both cutting tables
and a certificate from its own throwaway CA. For demonstrations, training and
tests, without the shop's real service.")

include(CPack)
