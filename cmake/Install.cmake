# What `cmake --install` puts in place, and the Debian package made from it
# with `cpack -G DEB`. An installed Orvane finds its definition files in
# ../share/orvane/ beside its bin/ folder and copies them into the user's own
# folder on first start.
include(GNUInstallDirs)

# Installing and packaging need only the installed programs built (the README
# builds them by name), not every test: without this, cpack builds all of
# them first, one file at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS orvane harkpost orvane-batrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.bdf ${PROJECT_SOURCE_DIR}/data/custombat.bdf
              ${PROJECT_SOURCE_DIR}/data/suparsecrat.bdf ${PROJECT_SOURCE_DIR}/data/profiles.bdf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/orvane.desktop ${PROJECT_SOURCE_DIR}/data/desktop/harkpost.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(program orvane harkpost)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${program}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${program}.png)
  endforeach()
endforeach()

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_CONTACT "Kestrova <orvane@kestrova.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quake III map compile front-end and compiler feedback listener")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvane lists the maps of a Quake III-engine game folder, writes and runs the batch files that compile them "
    "with Q3Map2 and BSPC, logs the compiler's feedback and starts the game on the result. Harkpost shows and "
    "logs the compiler's feedback for compiler runs started by other means.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link (Qt, the C++ runtime) are found by
# dpkg-shlibdeps; the build runs in a terminal window and looks best in Tahoma.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xterm | x-terminal-emulator")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
include(CPack)
