# Installing the utility as a desktop program, and its Debian package:
#     cmake --install build/default --prefix /usr   (or DESTDIR=... for a staging tree)
#     cpack --config build/default/CPackConfig.cmake -B build/default/package
#
# Installed: the binary (bin/quorvel), the launcher the menu entry runs
# (libexec/quorvel/quorvel-launcher: makes ~/.local/share/quorvel and starts the utility there),
# the menu entry, the AppStream metainfo and the icon in every size.
include(GNUInstallDirs)

set(QUORVEL_APP_ID org.quorvel.Quorvel)
set(QUORVEL_RELEASE_DATE 2026-12-15)
set(QUORVEL_DESKTOP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/res/desktop)
set(desktop_out ${CMAKE_CURRENT_BINARY_DIR}/desktop)

configure_file(${QUORVEL_DESKTOP_DIR}/${QUORVEL_APP_ID}.metainfo.xml.in
               ${desktop_out}/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
# The launcher and the menu entry name installed paths: they are made when installing, under the
# prefix in force then (CPack installs under its own prefix, /usr).
install(CODE "
    set(QUORVEL_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvel\")
    set(QUORVEL_LAUNCHER
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/quorvel/quorvel-launcher\")
    configure_file(\"${QUORVEL_DESKTOP_DIR}/quorvel-launcher.in\"
                   \"${desktop_out}/quorvel-launcher\" @ONLY)
    configure_file(\"${QUORVEL_DESKTOP_DIR}/${QUORVEL_APP_ID}.desktop.in\"
                   \"${desktop_out}/${QUORVEL_APP_ID}.desktop\" @ONLY)
")
# The binary itself is installed by src/app (bin/quorvel).
install(PROGRAMS ${desktop_out}/quorvel-launcher DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvel)
install(FILES ${desktop_out}/${QUORVEL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_out}/${QUORVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORVEL_DESKTOP_DIR}/icons/${QUORVEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${QUORVEL_DESKTOP_DIR}/icons/${QUORVEL_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUORVEL_APP_ID}.png)
endforeach()

# The Debian package. dpkg-shlibdeps names the libraries the binary links (Qt 6, libudev,
# libsodium, the C++ run-time); without it the list below stands alone.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "utility for Kestiv-USB pulse-rate instruments over USB and Wi-Fi")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel finds the Kestiv-USB pulse-rate instruments attached over USB or connected over \
the network, names them, shows their live readings and sets their scaling factors, mode, \
sensitivity and Wi-Fi module.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorvel developers <maintainers@quorvel.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Arial-compatible metrics for the dialogs, and a native Wayland window; it runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
find_program(QUORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
libqt6serialport6 (>= 6.4), libudev1, libsodium23")
endif()
include(CPack)
