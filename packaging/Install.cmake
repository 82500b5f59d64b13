# Installation: `cmake --install build [--prefix P]` (DESTDIR honoured) and the Debian package.
#
#   bin/schluerforgel                          the standalone application
#   bin/schluerforgel-render                   the offline renderer
#   lib/lv2/Schluerforgel.lv2/                 the LV2 plug-in
#   lib/vst3/Schluerforgel.vst3/               the VST3 plug-in
#   share/applications/schluerforgel.desktop   the desktop entry
#   share/icons/hicolor/{scalable,256x256}/apps/schluerforgel.{svg,png}
#   share/man/man1/schluerforgel{,-render}.1.gz
#   share/doc/schluerforgel/{copyright,changelog.gz}
#   share/schluerforgel/sounds/*.state         the factory sounds, for the standalone's "Load a saved state..."

include(GNUInstallDirs)

install(PROGRAMS "$<TARGET_FILE:Schluerforgel_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}"
        RENAME schluerforgel)
install(TARGETS schluerforgel-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

get_target_property(lv2_bundle Schluerforgel_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(vst3_bundle Schluerforgel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install(DIRECTORY "${lv2_bundle}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${vst3_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)

# The application and the plug-ins are not installed as targets, so `--strip` (and the package,
# which strips) would pass them by: strip them here.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(binary bin/schluerforgel lib/lv2/Schluerforgel.lv2/libSchluerforgel.so
                       lib/vst3/Schluerforgel.vst3/Contents/x86_64-linux/Schluerforgel.so)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\")
        endforeach()
    endif()")

install(FILES "${PROJECT_SOURCE_DIR}/packaging/schluerforgel.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/resources/tavikbadge.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME schluerforgel.svg)
install(FILES "${SCHLUERFORGEL_ICON_PNG}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps"
        RENAME schluerforgel.png)

# The factory sounds as state files, written by the instrument itself: one NAME.state per sound,
# as the standalone's "Save current state..." writes it. The tool clears the directory first, and
# runs again whenever it is rebuilt, which it is when the sounds change.
set(SCHLUERFORGEL_SOUNDS_DIR "${CMAKE_BINARY_DIR}/sounds")
set(sounds_written "${CMAKE_BINARY_DIR}/sounds.written")
add_custom_command(
    OUTPUT "${sounds_written}"
    COMMAND schluerforgel-make-sounds "${SCHLUERFORGEL_SOUNDS_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${sounds_written}"
    DEPENDS schluerforgel-make-sounds
    COMMENT "Writing the factory sounds as state files")
add_custom_target(schluerforgel_sounds ALL DEPENDS "${sounds_written}")
install(DIRECTORY "${SCHLUERFORGEL_SOUNDS_DIR}/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/schluerforgel/sounds"
        FILES_MATCHING PATTERN "*.state")

# The scales and keyboard mappings the project ships, to load in the window or the renderer.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/tunings/"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/schluerforgel/tunings"
        FILES_MATCHING PATTERN "*.scl" PATTERN "*.kbm")

# Man pages are installed compressed, as Debian wants them.
foreach(page schluerforgel.1 schluerforgel-render.1)
    set(compressed "${CMAKE_BINARY_DIR}/man/${page}.gz")
    add_custom_command(
        OUTPUT "${compressed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/${page}" > "${compressed}"
        DEPENDS "${PROJECT_SOURCE_DIR}/packaging/${page}")
    list(APPEND man_pages "${compressed}")
endforeach()
add_custom_target(schluerforgel_man ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The licence and the change log, in Debian's formats.
file(WRITE "${CMAKE_BINARY_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: schluerforgel
Source: ${SCHLUERFORGEL_WEBSITE}

Files: *
Copyright: 2026 Tavik Soft
License: GPL-3

License: GPL-3
 This program is free software: you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation, version 3.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in \"/usr/share/common-licenses/GPL-3\".
")
set(changelog "${CMAKE_BINARY_DIR}/changelog.gz")
add_custom_command(
    OUTPUT "${changelog}"
    COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog")
add_custom_target(schluerforgel_changelog ALL DEPENDS "${changelog}")
install(FILES "${CMAKE_BINARY_DIR}/copyright" "${changelog}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/schluerforgel")

# The Debian package: `cpack --config build/CPackConfig.cmake` or the `package` target.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME schluerforgel)
set(CPACK_PACKAGE_VENDOR "Tavik Soft")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tavik Soft <info@tavik-soft.de>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic burp instrument (standalone, LV2 and VST3)")
set(CPACK_PACKAGE_DESCRIPTION "Schluerforgel is a polyphonic software instrument in which every key plays a
synthesised burp at exactly that key's pitch: a glottal pulse train with
breath noise, a throat resonance and three vowel formants, roughened,
modulated and saturated, with fizz bubbles and hiss on top. Four burp types,
two play modes, ten knobs and a cellar reverb shape the sound; the editor
shows an animated bar counter whose drinks burp along with the notes.

This package holds the standalone application, the LV2 and VST3 plug-ins
and schluerforgel-render, which renders a MIDI file to a WAV file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SCHLUERFORGEL_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-lato")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)
include(CPack)
