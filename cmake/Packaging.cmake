# Installing and packaging as a Linux desktop application, and its Debian package.
#
# `cmake --install <build> --prefix <prefix>` puts in place:
#   bin/vemora, bin/vemora-render                    the application and the offline renderer
#   share/applications/vemora.desktop                the desktop menu entry (AudioVideo;Audio;)
#   share/metainfo/<VEMORA_APP_ID>.metainfo.xml      what software centres show (AppStream)
#   share/icons/hicolor/<N>x<N>/apps/vemora.png      the icon at 32, 64, 128 and 256 px
#   share/man/man1/vemora.1.gz, vemora-render.1.gz   the manual pages (packaging/man, roff)
#   share/doc/vemora/copyright, changelog.gz         the licence (machine-readable) and the changes
# The icons are drawn at build time by the same code as the tray icon (tools/IconExport.cpp).
# A stripped install (`cmake --install --strip`, and the package) strips both binaries.
#
# `cpack --config <build>/CPackConfig.cmake` (or the `package` target) builds the .deb, which
# lintian accepts without an error or a warning (scripts/package-test checks it).

include(GNUInstallDirs)

add_executable(vemora_icon_export tools/IconExport.cpp)
target_link_libraries(vemora_icon_export PRIVATE vemora_ui)
vemora_apply_warnings(vemora_icon_export)

set(VEMORA_ICON_DIR "${CMAKE_CURRENT_BINARY_DIR}/icons")
set(VEMORA_ICON_SIZES 32 64 128 256)
set(VEMORA_ICON_FILES "")
foreach(size IN LISTS VEMORA_ICON_SIZES)
    list(APPEND VEMORA_ICON_FILES "${VEMORA_ICON_DIR}/${size}x${size}/apps/vemora.png")
endforeach()

add_custom_command(
    OUTPUT ${VEMORA_ICON_FILES}
    COMMAND vemora_icon_export "${VEMORA_ICON_DIR}"
    DEPENDS vemora_icon_export
    COMMENT "Drawing the application icons")
add_custom_target(vemora_icons ALL DEPENDS ${VEMORA_ICON_FILES})

# The manual pages and the changelog, compressed as Debian wants them (gzip -9, no name or time
# in the header, so that two builds give the same bytes). The pages' version and date are the
# project's.
set(VEMORA_GENERATED_DOCS "")
foreach(page IN ITEMS vemora.1 vemora-render.1)
    configure_file("packaging/man/${page}" "${CMAKE_CURRENT_BINARY_DIR}/man/${page}" @ONLY)
    add_custom_command(
        OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz"
        COMMAND gzip -9 -n -f -k "${CMAKE_CURRENT_BINARY_DIR}/man/${page}"
        DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/man/${page}"
        COMMENT "Compressing the manual page ${page}")
    list(APPEND VEMORA_GENERATED_DOCS "${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz")
endforeach()
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/doc"
    COMMAND gzip -9 -n -c "${CMAKE_CURRENT_SOURCE_DIR}/packaging/linux/changelog" > "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz"
    DEPENDS packaging/linux/changelog
    COMMENT "Compressing the changelog")
list(APPEND VEMORA_GENERATED_DOCS "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz")
add_custom_target(vemora_docs ALL DEPENDS ${VEMORA_GENERATED_DOCS})

configure_file(packaging/linux/vemora.metainfo.xml.in
               "${CMAKE_CURRENT_BINARY_DIR}/${VEMORA_APP_ID}.metainfo.xml" @ONLY)

install(PROGRAMS "$<TARGET_FILE:Vemora>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME vemora)
# Installed under another name, the application is no target of the install: a stripped install
# strips it here, as it strips the renderer below.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vemora\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
install(TARGETS vemora-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES packaging/linux/vemora.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${VEMORA_APP_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/man/vemora.1.gz" "${CMAKE_CURRENT_BINARY_DIR}/man/vemora-render.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
foreach(size IN LISTS VEMORA_ICON_SIZES)
    install(FILES "${VEMORA_ICON_DIR}/${size}x${size}/apps/vemora.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
# The licence as Debian wants it: machine-readable, pointing at the system's copy of the GPL.
install(FILES packaging/linux/copyright "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/vemora")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VEMORA_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "${VEMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VEMORA_DESCRIPTION}")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION [[
Takes a stereo signal from a sound card and runs it live through input gain,
downward expander, compressor, ten-band equaliser, automatic gain control and
peak limiter, with a rack-styled window, LED meters, presets, a loudness
reading, a silence alarm and a tray icon. vemora-render runs a WAV file
through the same chain offline.]])
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/vemora")
# The libraries the binary links are found by dpkg-shlibdeps. JUCE opens the X11 extension
# libraries and JACK at run time (dlopen), so those are listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
