# Install rules and the Debian packages: `cpack -G DEB` in the build folder makes
#   stakora-terminal  the terminal, its pictures, a launcher and a desktop entry
#   stakora-server    the server, its systemd unit and its configuration file
# scripts/check-packages.sh builds both, unpacks them and starts one against the other.
set(_pkg ${CMAKE_CURRENT_LIST_DIR})

# Terminal: the program in a private folder, started by a launcher that gives it the shop's
# folder /etc/stakora (URLCFG.TXT and the logo) and a writable working folder per user.
install(TARGETS stakora RUNTIME DESTINATION lib/stakora COMPONENT terminal)
install(PROGRAMS ${_pkg}/terminal/stakora.sh DESTINATION bin RENAME stakora COMPONENT terminal)
install(FILES ${PROJECT_SOURCE_DIR}/assets/BtnBlank1.jpg ${PROJECT_SOURCE_DIR}/assets/BtnBlank2.jpg
        DESTINATION share/stakora COMPONENT terminal)
# the logo is the shop's: a conffile it may replace
install(FILES ${PROJECT_SOURCE_DIR}/assets/Logo01.jpg DESTINATION /etc/stakora COMPONENT terminal)
install(FILES ${_pkg}/terminal/stakora.desktop DESTINATION share/applications COMPONENT terminal)
install(FILES ${_pkg}/terminal/stakora.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT terminal)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/stakora-terminal
        COMPONENT terminal)

# Server
if(TARGET stakora-server)
  install(TARGETS stakora-server RUNTIME DESTINATION bin COMPONENT server)
  install(FILES ${_pkg}/server/stakora-server.service DESTINATION lib/systemd/system
          COMPONENT server)
  install(FILES ${_pkg}/server/stakora-server.conf DESTINATION /etc/stakora COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/server/README.md DESTINATION share/doc/stakora-server
          COMPONENT server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stakora)
set(CPACK_PACKAGE_VENDOR Stakora)
set(CPACK_PACKAGE_CONTACT "Stakora developers <stakora@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL terminal)
if(TARGET stakora-server)
  list(APPEND CPACK_COMPONENTS_ALL server)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Depends from the libraries the programs link (dpkg-shlibdeps), and below what they load
# at run time: the SQL drivers, the browser's helper process
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)

set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME stakora-terminal)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6webenginecore6-bin, qt6-qpa-plugins")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_TERMINAL_DESCRIPTION
    "Stakora betting shop terminal\nCounter and kiosk terminal of a betting shop: fixtures and odds, coupons,\nbets, receipts, payouts and reports, against the bookmaker's server.")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_CONTROL_EXTRA ${_pkg}/terminal/conffiles)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME stakora-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS
    "adduser, init-system-helpers, libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "Stakora bookmaker server\nThe server of Stakora betting shop terminals: fixtures, odds, bets, payouts\nand client accounts in SQLite or PostgreSQL, run as a systemd service.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${_pkg}/server/conffiles ${_pkg}/server/postinst ${_pkg}/server/prerm ${_pkg}/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
