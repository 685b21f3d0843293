# Installing the utility as a desktop program, and its Debian package:
#     cmake --install build/default --prefix /usr   (or DESTDIR=... for a staging tree)
#     cpack --config build/default/CPackConfig.cmake -B build/default/package
#
# Installed: the binary (bin/quorvel), the launcher the menu entry runs
# (libexec/quorvel/quorvel-launcher: makes ~/.local/share/quorvel and starts the utility there),
# the menu entry, the AppStream metainfo, the icon in every size, the manual pages quorvel(1) and
# quorvelctl(1), the command-line program's bash completion and, in share/doc/quorvel, the
# copyright file and the package's changelog. (bin/quorvelctl is installed by src/ctl.)
include(GNUInstallDirs)

set(QUORVEL_APP_ID org.quorvel.Quorvel)
# The window's class on X11 is the application's name (Wayland: the application id, the menu
# entry's name); the menu entry's StartupWMClass names the same, so docks match the two.
set(QUORVEL_WM_CLASS Quorvel)
target_compile_definitions(quorvel PRIVATE QUORVEL_APP_ID="${QUORVEL_APP_ID}"
                           QUORVEL_WM_CLASS="${QUORVEL_WM_CLASS}")
set(QUORVEL_RELEASE_DATE 2026-12-15)
set(QUORVEL_DESKTOP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/res/desktop)
set(QUORVEL_PACKAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/res/package)
set(desktop_out ${CMAKE_CURRENT_BINARY_DIR}/desktop)

configure_file(${QUORVEL_DESKTOP_DIR}/${QUORVEL_APP_ID}.metainfo.xml.in
               ${desktop_out}/${QUORVEL_APP_ID}.metainfo.xml @ONLY)
# The launcher and the menu entry name installed paths: they are made when installing, under the
# prefix in force then (CPack installs under its own prefix, /usr).
install(CODE "
    set(QUORVEL_APP_ID ${QUORVEL_APP_ID})
    set(QUORVEL_WM_CLASS ${QUORVEL_WM_CLASS})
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
# The file type of the recordings, which the menu entry opens.
install(FILES ${QUORVEL_DESKTOP_DIR}/${QUORVEL_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${QUORVEL_APP_ID}.xml)
install(FILES ${QUORVEL_DESKTOP_DIR}/icons/${QUORVEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${QUORVEL_DESKTOP_DIR}/icons/${QUORVEL_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUORVEL_APP_ID}.png)
endforeach()

# The manual page and the changelog go compressed as Debian wants them: gzip -9, without the
# name and time stamp that would make each build differ.
set(doc_out ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${doc_out})
set(quorvel_gzipped "")
foreach(pair "quorvel.1|quorvel.1.gz" "quorvelctl.1|quorvelctl.1.gz"
             "changelog|changelog.Debian.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 in)
    list(GET pair 1 out)
    add_custom_command(OUTPUT ${doc_out}/${out}
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${QUORVEL_PACKAGE_DIR}/${in}
                ${doc_out}/${out}
        DEPENDS ${QUORVEL_PACKAGE_DIR}/${in}
        VERBATIM)
    list(APPEND quorvel_gzipped ${doc_out}/${out})
endforeach()
add_custom_target(quorvel_doc ALL DEPENDS ${quorvel_gzipped})
install(FILES ${doc_out}/quorvel.1.gz ${doc_out}/quorvelctl.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/src/ctl/quorvelctl.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvelctl)
install(FILES ${QUORVEL_PACKAGE_DIR}/copyright ${doc_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvel)
install(FILES ${QUORVEL_PACKAGE_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quorvel)

# The service mode: its program (until it is a subcommand of quorvelctl), the systemd user unit
# and its settings, a conffile the administrator edits.
set(QUORVEL_SERVE_COMMAND "/usr/bin/quorvelctl serve")
configure_file(${QUORVEL_PACKAGE_DIR}/quorvel-serve.service.in
               ${CMAKE_CURRENT_BINARY_DIR}/systemd/quorvel-serve.service @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/systemd/quorvel-serve.service
        DESTINATION lib/systemd/user)
install(FILES ${QUORVEL_PACKAGE_DIR}/serve.env DESTINATION /etc/quorvel)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QUORVEL_PACKAGE_DIR}/conffiles)

# The Debian package. dpkg-shlibdeps names the libraries the binary links (Qt 6, libudev,
# libsodium, the C++ run-time); without it the list below stands alone.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "utility for Kestiv-USB pulse-rate instruments over USB and Wi-Fi")
# Lines of at most 80 characters; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorvel finds the Kestiv-USB pulse-rate instruments attached over USB or
connected over the network, lets the operator give each a friendly name, shows
the live readings of the one chosen and sets its scaling factors, mode, input
sensitivity and Wi-Fi module.

The command-line program quorvelctl does the same from scripts: list the
instruments, log readings, read and write factors and mode, back up and restore
configurations, and set up the Wi-Fi module.

The interface is English, and Italian under an Italian desktop.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quorvel developers <maintainers@quorvel.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Arial-compatible metrics for the dialogs, and a native Wayland window; it runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
# Qt's own dialog texts (message box buttons, edit menus) in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
find_program(QUORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
        ", libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
libqt6serialport6 (>= 6.4), libqt6charts6 (>= 6.4), libudev1, libsodium23, libmosquitto1, \
libmodbus5")
endif()
include(CPack)
