# Installing Vemora as a Linux desktop application, and its Debian package.
#
# `cmake --install <build> --prefix <prefix>` puts in place:
#   bin/vemora                                       the application
#   share/applications/vemora.desktop                the desktop menu entry (AudioVideo;Audio;)
#   share/icons/hicolor/<N>x<N>/apps/vemora.png      the icon at 32, 64, 128 and 256 px
#   share/doc/vemora/copyright                       the licence
# The icons are drawn at build time by the same code as the tray icon (tools/IconExport.cpp).
#
# `cpack --config <build>/CPackConfig.cmake` (or the `package` target) builds the .deb.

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

install(PROGRAMS "$<TARGET_FILE:Vemora>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME vemora)
install(FILES packaging/linux/vemora.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size IN LISTS VEMORA_ICON_SIZES)
    install(FILES "${VEMORA_ICON_DIR}/${size}x${size}/apps/vemora.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/vemora" RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemora)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VEMORA_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "Vemora developers <vemora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VEMORA_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Takes a stereo signal from a sound card and runs it live through input gain, downward expander, compressor, ten-band equaliser, automatic gain control and peak limiter, with a rack-styled window, LED meters, presets and a tray icon.")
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
