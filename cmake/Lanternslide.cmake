# Shared compile settings for every Lanternslide target.

add_library(ls_options INTERFACE)
target_compile_options(ls_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
target_include_directories(ls_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# GCC 12 reports out-of-bounds accesses inside inlined std::vector and std::string code that
# cannot happen (its bugs 105329, 105651, 107852); with warnings as errors they would fail
# optimised builds of correct code. Sanitizer builds and clang still check these for real.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ls_options INTERFACE
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()

if(LANTERNSLIDE_SANITIZE)
  target_compile_options(ls_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ls_options INTERFACE -fsanitize=address,undefined)
endif()

if(LANTERNSLIDE_FUZZ)
  target_compile_options(ls_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(Freetype REQUIRED)
find_package(X11 REQUIRED COMPONENTS Xext Xrandr Xi)
find_package(ZLIB REQUIRED)
# FLTK's own CMake package refers to the fluid program, which the library package does not
# install; the shared library carries its own dependencies, so it is linked by name.
find_library(LS_FLTK_LIBRARY NAMES fltk REQUIRED)
find_path(LS_FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET GLOBAL libturbojpeg)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET GLOBAL tomlplusplus)
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET GLOBAL mpv)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET GLOBAL fluidsynth)

# ls_layer(NAME DIR [DEPS ...]): one static library per layer, made of every .cpp in DIR.
function(ls_layer name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ls_options ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ls_options ${ARGN})
  endif()
endfunction()

# ls_test_suite(NAME DIR [DEPS ...]): one GoogleTest executable made of every .cpp in DIR.
function(ls_test_suite name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ls_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LANTERNSLIDE_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
endfunction()
