# Shared build rules: every deliverable is declared with velkaro_library, its tests with velkaro_test.
include_guard(GLOBAL)

set(VELKARO_OUT_DIR "${CMAKE_BINARY_DIR}/out")
set(VELKARO_TEST_DIR "${CMAKE_BINARY_DIR}/tests")
set(VELKARO_TEST_LAUNCH "${CMAKE_CURRENT_LIST_DIR}/test-launch")
file(MAKE_DIRECTORY "${VELKARO_OUT_DIR}")

find_program(VELKARO_CCACHE ccache)
if(VELKARO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${VELKARO_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${VELKARO_CCACHE}")
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-Wall -Wextra)
# The analyses behind -Wformat-truncation, -Warray-bounds and -Wmaybe-uninitialized run only when optimizing, so the
# -O2 and -O3 builds are where a warning must fail the build.
if(VELKARO_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12's libstdc++ makes -Wrestrict report std::string's own copies at -O3 wherever a literal and a string meet
# (its bugs 105329 and 105651, mended in GCC 13): no such report is about our code, so that check is off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release>>:-Wno-restrict>)
endif()

# Fuzzing builds every library with coverage hooks and the sanitizers, so the targets see into our code.
if(VELKARO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VELKARO_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VELKARO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELKARO_TSAN)
  if(VELKARO_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VELKARO_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# velkaro_library(<target> SOURCES ... [PUBLIC_INCLUDES ...] [PRIVATE_INCLUDES ...]
#                 [LINKS ...] [PRIVATE_LINKS ...] [DEFINES ...])
# One shipped shared library, built into <build>/out with hidden visibility and an $ORIGIN run path.
function(velkaro_library target)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDES;PRIVATE_INCLUDES;LINKS;PRIVATE_LINKS;DEFINES" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${VELKARO_OUT_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${VELKARO_OUT_DIR}"
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  # clang leaves the sanitizer runtimes out of shared libraries (the program brings them), so the check for
  # unresolved names only works where the runtime is linked into each library (gcc) or absent.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (VELKARO_SANITIZE OR VELKARO_FUZZ)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(A_PUBLIC_INCLUDES)
    target_include_directories(${target} PUBLIC ${A_PUBLIC_INCLUDES})
  endif()
  if(A_PRIVATE_INCLUDES)
    target_include_directories(${target} PRIVATE ${A_PRIVATE_INCLUDES})
  endif()
  if(A_LINKS)
    target_link_libraries(${target} PUBLIC ${A_LINKS})
  endif()
  if(A_PRIVATE_LINKS)
    target_link_libraries(${target} PRIVATE ${A_PRIVATE_LINKS})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${target} PRIVATE ${A_DEFINES})
  endif()
endfunction()

# velkaro_program(<target> SOURCES ... [LINKS ...]): a shipped program in <build>/out.
function(velkaro_program target)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${VELKARO_OUT_DIR}"
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  if(A_INCLUDES)
    target_include_directories(${target} PRIVATE ${A_INCLUDES})
  endif()
  if(A_LINKS)
    target_link_libraries(${target} PRIVATE ${A_LINKS})
  endif()
endfunction()

# velkaro_test(<library> SOURCES ... [LINKS ...] [INCLUDES ...] [PROPERTIES <name> <value> ...]
#              [LINK_TARGET <target>] [LONG <filter>]): the GoogleTest program <library>_test; PROPERTIES are added
# to every test it holds (a RESOURCE_LOCK, say). LINK_TARGET links another target in place of the library (its
# internals built into the test). The tests the GoogleTest filter LONG names (minutes each) start before the others
# in a parallel run: started in their turn, they would end the run alone.
function(velkaro_test library)
  if(NOT VELKARO_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LINK_TARGET;LONG" "SOURCES;LINKS;INCLUDES;PROPERTIES" ${ARGN})
  set(exe ${library}_test)
  if(NOT A_LINK_TARGET)
    set(A_LINK_TARGET ${library})
  endif()
  add_executable(${exe} ${A_SOURCES})
  set_target_properties(${exe} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${VELKARO_TEST_DIR}"
    BUILD_RPATH "${VELKARO_OUT_DIR}")
  target_link_libraries(${exe} PRIVATE ${A_LINK_TARGET} ${A_LINKS} velkaro_testkit GTest::gmock GTest::gtest_main)
  if(A_INCLUDES)
    target_include_directories(${exe} PRIVATE ${A_INCLUDES})
  endif()
  set(workdir "${CMAKE_BINARY_DIR}/testrun/${library}")
  file(MAKE_DIRECTORY "${workdir}")
  # The test environment travels as a launcher (gtest_discover_tests flattens a list-valued ENVIRONMENT
  # property into separate arguments, which keeps only its first variable); it gives each process its own home.
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR
    "${VELKARO_TEST_LAUNCH};${workdir};${CMAKE_BINARY_DIR}")
  set(rest)
  if(A_LONG)
    set(rest TEST_FILTER "-${A_LONG}")
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY "${workdir}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${exe}_long_tests
      TEST_FILTER "${A_LONG}"
      PROPERTIES TIMEOUT 300 COST 1000 ${A_PROPERTIES})
  endif()
  gtest_discover_tests(${exe}
    WORKING_DIRECTORY "${workdir}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${rest}
    PROPERTIES TIMEOUT 300 ${A_PROPERTIES})
endfunction()

# velkaro_desktop_roads(<library>): the road tests of <library>_test registered once more to run on a desktop (a
# window manager and a tray host on the road's X server, VELKARO_ROAD_DESKTOP=1), each named "<test>.desktop".
function(velkaro_desktop_roads library)
  if(NOT VELKARO_TESTS OR NOT TARGET ${library}_test)
    return()
  endif()
  gtest_discover_tests(${library}_test
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun/${library}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_SUFFIX ".desktop"
    TEST_LIST ${library}_desktop_tests
    PROPERTIES TIMEOUT 300 ENVIRONMENT VELKARO_ROAD_DESKTOP=1)
endfunction()

# velkaro_desktop_kind_roads(<library> <desktop> <filter>): the road tests of <library>_test that the GoogleTest filter
# names registered once more to run on another desktop (VELKARO_ROAD_DESKTOP=<desktop>: icewm and tint2, or xfwm4 and
# xfce4-panel), each named "<test>.<desktop>". The filter is also kept in <build>/testrun/<library>/<desktop>-roads,
# where scripts/test-tsan reads it.
function(velkaro_desktop_kind_roads library desktop filter)
  if(NOT VELKARO_TESTS OR NOT TARGET ${library}_test)
    return()
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/testrun/${library}/${desktop}-roads" "${filter}\n")
  gtest_discover_tests(${library}_test
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun/${library}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_SUFFIX ".${desktop}"
    TEST_LIST ${library}_${desktop}_tests
    TEST_FILTER "${filter}"
    PROPERTIES TIMEOUT 300 ENVIRONMENT VELKARO_ROAD_DESKTOP=${desktop})
endfunction()

# velkaro_icewm_roads(<library> <filter>): those on the second desktop, icewm and tint2 ("<test>.icewm").
function(velkaro_icewm_roads library filter)
  velkaro_desktop_kind_roads(${library} icewm "${filter}")
endfunction()

# velkaro_fuzz(<name> SOURCES ... [LINKS ...] [INCLUDES ...] [SEEDS <folder>...]): a libFuzzer target, built only
# with VELKARO_FUZZ on clang. Its seeds are kept beside its tests: without SEEDS, in fuzz_seeds/<name> of the test
# folder beside the folder of its first source (or of the test folder that holds it). A seed folder in the source
# tree must hold at least one input; one under the build tree is made by the build.
function(velkaro_fuzz name)
  if(NOT VELKARO_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;INCLUDES;SEEDS" ${ARGN})
  if(NOT A_SEEDS)
    list(GET A_SOURCES 0 first)
    cmake_path(ABSOLUTE_PATH first NORMALIZE)
    get_filename_component(parent "${first}" DIRECTORY)
    get_filename_component(parent "${parent}" DIRECTORY)
    get_filename_component(parent_name "${parent}" NAME)
    if(parent_name STREQUAL "test")
      set(A_SEEDS "${parent}/fuzz_seeds/${name}")
    else()
      set(A_SEEDS "${parent}/test/fuzz_seeds/${name}")
    endif()
  endif()
  foreach(dir ${A_SEEDS})
    # The build tree usually sits inside the source tree (build/), so test for it first.
    string(FIND "${dir}" "${CMAKE_BINARY_DIR}/" in_build)
    string(FIND "${dir}" "${CMAKE_SOURCE_DIR}/" in_source)
    if(in_source EQUAL 0 AND NOT in_build EQUAL 0)
      file(GLOB seed_files "${dir}/*")
      if(NOT seed_files)
        message(SEND_ERROR "fuzz target ${name}: seed folder ${dir} is missing or empty")
      endif()
    endif()
  endforeach()
  add_executable(${name} ${A_SOURCES})
  # Folders of seed inputs, one per line, which scripts/fuzz hands to the target beside its own corpus.
  list(JOIN A_SEEDS "\n" seeds)
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz/${name}.seeds" "${seeds}\n")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz"
    BUILD_RPATH "${VELKARO_OUT_DIR}")
  # testkit's header-only helpers (scratch files in the target's own temporary folder).
  target_include_directories(${name} PRIVATE ${A_INCLUDES} "${CMAKE_SOURCE_DIR}/testkit/include")
  target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()
