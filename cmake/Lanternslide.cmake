# Shared compile settings for every Lanternslide target.

add_library(ls_options INTERFACE)
target_compile_options(ls_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
target_include_directories(ls_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# GCC 12 reports out-of-bounds accesses inside inlined std::vector and std::string code that
# cannot happen (its bugs 105329, 105651, 107852); with warnings as errors they would fail
# optimised builds of correct code. Sanitizer builds and clang still check these for real.
# The same for targets built without the shared settings (the Flash helper).
add_library(ls_compiler_workarounds INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # It also sees null dereferences inside its own inlined stream buffer code (streambuf's
  # gptr and egptr) in optimised builds, on Linux and with MinGW alike.
  target_compile_options(ls_compiler_workarounds INTERFACE
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict
    -Wno-null-dereference)
endif()
target_link_libraries(ls_options INTERFACE ls_compiler_workarounds)

if(LANTERNSLIDE_SANITIZE)
  target_compile_options(ls_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ls_options INTERFACE -fsanitize=address,undefined)
endif()

if(LANTERNSLIDE_FUZZ)
  target_compile_options(ls_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)  # the program is linked statically: never zlib1.dll
endif()
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(WIN32)
  # The Windows player: libjpeg-turbo built for MinGW-w64 (scripts/build-windows-jpeg), MinGW's
  # own zlib, and the system's libraries; every program is linked statically, so that it starts
  # on a system (and under Wine) without the compiler's DLLs beside it.
  find_package(JPEG REQUIRED)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
else()
  find_package(PkgConfig REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Fontconfig REQUIRED)
  find_package(Freetype REQUIRED)
  find_package(X11 REQUIRED COMPONENTS Xext Xrandr Xi)
  # FLTK's own CMake package refers to the fluid program, which the library package does not
  # install; the shared library carries its own dependencies, so it is linked by name.
  find_library(LS_FLTK_LIBRARY NAMES fltk REQUIRED)
  find_path(LS_FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET GLOBAL libturbojpeg)
  pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET GLOBAL tomlplusplus)
  # Their headers only: the players open the libraries themselves at run time.
  pkg_check_modules(MPV REQUIRED mpv)
  pkg_check_modules(FLUIDSYNTH REQUIRED fluidsynth)
endif()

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

# ls_test_suite(NAME DIR [DEPS ...]): one GoogleTest executable made of every .cpp in DIR. On
# Windows the program runs whole under Wine (tests/windows/wine-run.sh), without the tests that
# only a POSIX system can run (the files named in LS_POSIX_ONLY_TESTS).
set(LS_POSIX_ONLY_TESTS freetype_text_test media_libraries_test mpv_players_test leak_suppressions
  temp_folder_test flash_helper_test)
function(ls_test_suite name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    foreach(posixOnly IN LISTS LS_POSIX_ONLY_TESTS)
      list(FILTER sources EXCLUDE REGEX "/${posixOnly}\\.cpp$")
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ls_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
  if(WIN32)
    add_test(NAME windows.${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix
              $<TARGET_FILE:${name}>)
    # One Wine prefix serves them all, and Wine's server of a prefix belongs to one display at
    # a time: they run one after another (beside tests with prefixes of their own).
    set_tests_properties(windows.${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine-prefix
      ENVIRONMENT "LANTERNSLIDE_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "LANTERNSLIDE_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
  endif()
endfunction()
