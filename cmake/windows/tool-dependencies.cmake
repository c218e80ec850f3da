# What lanternslide-tool.exe links besides the player's libraries, as scripts/build-windows
# provides them (in CMAKE_PREFIX_PATH): libpng built for MinGW-w64 (scripts/build-windows-png)
# over MinGW's zlib, TurboJPEG from the same libjpeg-turbo build as the player's libjpeg, and
# toml++ used as a header-only library (Debian's headers, copied beside them). Each becomes a
# target of its own, which tools/CMakeLists.txt links on Windows.
find_package(PNG REQUIRED)

find_library(LS_TURBOJPEG_LIBRARY NAMES libturbojpeg.a turbojpeg REQUIRED)
find_path(LS_TURBOJPEG_INCLUDE_DIR turbojpeg.h REQUIRED)
add_library(ls_windows_turbojpeg INTERFACE IMPORTED)
set_target_properties(ls_windows_turbojpeg PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${LS_TURBOJPEG_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES ${LS_TURBOJPEG_LIBRARY})

# toml++ compiles into the tool itself: no library of its own to build or ship.
find_path(LS_TOMLPP_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(ls_windows_tomlpp INTERFACE IMPORTED)
set_target_properties(ls_windows_tomlpp PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${LS_TOMLPP_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
