# The Debian package: `cpack -G DEB` in a Release build gives
# velquin_VERSION_amd64.deb with velquin, velquin-cli and its man page, the
# desktop entry and icon, and the gateway's files for the web server.

install(DIRECTORY "${PROJECT_SOURCE_DIR}/gateway/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/velquin/gateway")

set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/velquin")
set(package_dir "${CMAKE_CURRENT_BINARY_DIR}/package")
install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" DESTINATION "${doc_dir}")
install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME velquin)

# Compressed files for the package, reproducible (no name or time inside).
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${package_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_dir}"
    COMMAND "${GZIP}" -9nc "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" > "${package_dir}/changelog.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog")
set(package_files "${package_dir}/changelog.gz")
install(FILES "${package_dir}/changelog.gz" DESTINATION "${doc_dir}")

# The man page of velquin-cli, made from its own --help and --version.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    add_custom_command(OUTPUT "${package_dir}/velquin-cli.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_dir}"
        COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
                "${CMAKE_COMMAND}" "-DCLI=$<TARGET_FILE:velquin-cli>"
                "-DOUT=${package_dir}/commands.h2m"
                -P "${PROJECT_SOURCE_DIR}/cmake/ManPageCommands.cmake"
        COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
                "${HELP2MAN}" --no-info --section=1 --locale=C.UTF-8
                "--version-string=velquin-cli ${PROJECT_VERSION}"
                "--name=Abfragen des Web-Shops exportieren"
                "--include=${package_dir}/commands.h2m"
                "--output=${package_dir}/velquin-cli.1" "$<TARGET_FILE:velquin-cli>"
        COMMAND "${GZIP}" -9nf "${package_dir}/velquin-cli.1"
        DEPENDS velquin-cli "${PROJECT_SOURCE_DIR}/cmake/ManPageCommands.cmake")
    list(APPEND package_files "${package_dir}/velquin-cli.1.gz")
    install(FILES "${package_dir}/velquin-cli.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
add_custom_target(velquin_package_files ALL DEPENDS ${package_files})

set(CPACK_PACKAGE_NAME velquin)
set(CPACK_PACKAGE_VENDOR "Velquin")
set(CPACK_PACKAGE_CONTACT "Velquin <velquin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export the data of a web shop in many formats")
# The extended description; CPack puts the summary before it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velquin keeps named SQL statements, sends one to a small PHP gateway script
on the shop's web server, downloads the result over FTP and writes it in one
of nineteen formats (PDF, dBase, HTML, Excel, SPSS, SQL and more). It is also
a table-to-any-format converter. The user interface is German.

The package holds the desktop application, the command line velquin-cli and
the gateway's files for the web server.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/velquin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at first use, so not among the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, pxlib1")
# Programs Velquin starts: the desktop's "open" and mail program, the
# clipboard tools; LibreOffice writes the office automation formats.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xclip | xsel | wl-clipboard")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc, libreoffice-writer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
