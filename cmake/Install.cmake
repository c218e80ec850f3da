# Installation and the Debian package.
#
# `cmake --install BUILD --prefix PREFIX` puts both programs in PREFIX/bin (the tool finds the
# player beside itself), the Flash helper in PREFIX/lib/lanternslide with Ruffle in
# PREFIX/share/lanternslide/ruffle, the manual pages in PREFIX/share/man and the documentation in
# PREFIX/share/doc/lanternslide. `cpack -G DEB` in the build folder packages the same tree
# under /usr, its dependencies computed from the binaries by dpkg-shlibdeps.

include(GNUInstallDirs)

install(TARGETS lanternslide lanternslide-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Flash helper in PREFIX/lib/lanternslide and Ruffle's files in PREFIX/share/lanternslide/ruffle:
# the player looks for them there, relative to its own folder (and under the prefix it was built
# for, for a show kept elsewhere).
if(TARGET lanternslide-flash)
  install(TARGETS lanternslide-flash RUNTIME DESTINATION lib/lanternslide)
endif()
if(EXISTS ${CMAKE_BINARY_DIR}/share/lanternslide/ruffle)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/lanternslide/ruffle
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lanternslide)
endif()
# Manual pages are installed compressed, as Debian keeps them.
foreach(page lanternslide.6 lanternslide-tool.1)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  file(ARCHIVE_CREATE OUTPUT ${compressed} PATHS ${source} FORMAT raw COMPRESSION GZip)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/design.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lanternslide)

set(CPACK_PACKAGE_NAME lanternslide)
set(CPACK_PACKAGE_VENDOR "The Lanternslide developers")
set(CPACK_PACKAGE_CONTACT "The Lanternslide developers <lanternslide@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen-saver player whose shows are copies of itself")
set(CPACK_PACKAGE_DESCRIPTION
  "Lanternslide plays screen-saver shows: pictures brought in by numbered transition styles, \
with music or movies and a line of text. A show is a copy of the player with its content \
appended; lanternslide-tool builds, inspects, extracts and rebases shows and renders the \
transition styles. Vector Flash movies play in a helper program with the Ruffle Flash player \
in WebKitGTK.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lanternslide)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The player opens libmpv (music and movies) and FluidSynth (MIDI music) only when a show needs
# them, so dpkg-shlibdeps does not see them; without them shows play silently. MIDI music also
# needs a General MIDI sound font; without one MIDI tracks are not played.
# The Flash helper links WebKitGTK (dpkg-shlibdeps names it); its web process runs in WebKit's
# sandbox when bubblewrap is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libmpv2, libfluidsynth3, timgm6mb-soundfont | fluid-soundfont-gm, bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/lanternslide")
include(CPack)
