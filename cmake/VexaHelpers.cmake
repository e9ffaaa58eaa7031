# vexa_test_env(OUT NAME [VAR=value...]): the environment of a test that must
# touch nothing of the user's or the machine's: its own home, user and
# machine settings, data and temporary folders under build/test-home/NAME
# (created here), and no display. Extra entries are appended.
function(vexa_test_env out name)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/machine ${home}/tmp)
  set(${out} "VEXA_TEST_HOME=${home};HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;VEXA_MACHINE_CONFIG_DIR=${home}/machine;TMPDIR=${home}/tmp;QT_QPA_PLATFORM=offscreen;${ARGN}" PARENT_SCOPE)
endfunction()

# vexa_isolate_test(NAME [VAR=value...]): gives a test added by add_test the
# environment of vexa_test_env.
function(vexa_isolate_test name)
  vexa_test_env(env ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# vexa_test_in_both_locales(NAME COMMAND ...): adds the test NAME, and
# NAME_ru that runs the same command under ru_RU.UTF-8, the locale of our
# users, whose decimal comma no number may follow. Both are isolated;
# "@TEST@" in the command stands for each test's own name.
function(vexa_test_in_both_locales name)
  foreach(variant IN ITEMS "" "_ru")
    set(test ${name}${variant})
    string(REPLACE "@TEST@" "${test}" command "${ARGN}")
    add_test(NAME ${test} ${command})
    if(variant)
      vexa_isolate_test(${test} LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8)
    else()
      vexa_isolate_test(${test})
    endif()
  endforeach()
endfunction()

# Test programs compile at VEXA_TEST_OPTIMIZE whatever the build type: at
# -O1 the large test sources compile quickly and still run fast under the
# sanitizers. The libraries they test keep the flags of the build type, so
# a release build tests what ships.
set(VEXA_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation flag of the test programs")
function(vexa_test_program target)
  # Target options come after the build type's flags on the command line,
  # so this -O is the one that counts.
  target_compile_options(${target} PRIVATE ${VEXA_TEST_OPTIMIZE})
  # A test program may also use the folders its folder names for its tests
  # (cmake/LayerCheck.cmake).
  set_property(TARGET ${target} PROPERTY VEXA_TEST_PROGRAM ON)
endfunction()

# vexa_test(NAME SOURCES... LIBS ...): one GoogleTest executable per module,
# registered with CTest. Tests run with their own settings, data and
# temporary folders so they never touch a user's files.
function(vexa_test name)
  if(NOT VEXA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vexa_test_program(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET vexa_testing)
    target_link_libraries(${name} PRIVATE vexa_testing)
  endif()
  target_compile_definitions(${name} PRIVATE
    VEXA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
    VEXA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  vexa_test_env(env ${name} ${T_ENV})
  # The environment comes as a command prefix (`cmake -E env ...`) that test
  # discovery and every discovered test run through. Handed over as the
  # ENVIRONMENT property, the list lost its separators on the way into the
  # discovered tests: only its first entry applied and the others were taken
  # for property names, so tests ran with the user's home and display.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# vexa_page_test(NAME SOURCES... LIBS ... [CHROMIUM_FLAGS ...]): a test that
# opens real pages in the program's browser windows. It runs on the shell's
# test main and helpers, and gets what the web engine needs in tests: no
# sandbox (tests run as root in CI), no GPU, no proxy for the loopback
# servers, and runtime and cache folders of its own.
function(vexa_page_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;CHROMIUM_FLAGS" ${ARGN})
  string(JOIN " " flags --disable-gpu ${T_CHROMIUM_FLAGS})
  vexa_test(${name}
    SOURCES ${T_SOURCES} ${PROJECT_SOURCE_DIR}/shell/shell_test_main.cpp ${PROJECT_SOURCE_DIR}/shell/shell_test_support.cpp
    LIBS ${T_LIBS} vexa_shell vexa_builtin_classes Qt6::Test
    ENV QTWEBENGINE_DISABLE_SANDBOX=1 "no_proxy=*" "NO_PROXY=*" "QTWEBENGINE_CHROMIUM_FLAGS=${flags}"
        XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/${name}/tmp
        XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/tmp)
endfunction()

# Marks a library as part of the Qt-free core. The top-level list file walks
# the link graph of every marked target once configuration is done and stops
# with an error when Qt is reached.
function(vexa_qt_free target)
  set_property(GLOBAL APPEND PROPERTY VEXA_QT_FREE_TARGETS ${target})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt and
# whose module is being built (see VEXA_MODULES). Subfolders are named after
# their module; the exceptions are mapped here.
function(vexa_add_module_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(module_of_reportgrid editor)
  foreach(child IN LISTS children)
    set(module ${child})
    if(DEFINED module_of_${child})
      set(module ${module_of_${child}})
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt AND module IN_LIST VEXA_MODULES)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vexa_fuzz_target(NAME SOURCES... LIBS... [SEEDS dir...]): one libFuzzer
# target. Its libraries are instrumented by the fuzz build as a whole (see
# the top-level list file), so the fuzzer sees the paths its input takes in
# them, not only in the harness. The target joins `fuzz_all` and is run by
# CTest for VEXA_FUZZ_SECONDS over its seed folders (testdata/fuzz/NAME
# when no SEEDS are named); new inputs go to a scratch folder of the build,
# never to the seeds.
function(vexa_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(NOT TARGET fuzz_all)
    add_custom_target(fuzz_all)
  endif()
  add_dependencies(fuzz_all ${name})
  if(NOT F_SEEDS)
    set(F_SEEDS ${PROJECT_SOURCE_DIR}/testdata/fuzz/${name})
  endif()
  set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${name})
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${VEXA_FUZZ_SECONDS} -timeout=20 -rss_limit_mb=2048
      -artifact_prefix=${scratch}/
      -print_final_stats=1 ${scratch} ${F_SEEDS})
  vexa_isolate_test(${name} ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# vexa_loaded_library(TARGET MACRO LIBRARY): a library TARGET loads when it
# first needs it (base/loaded_library.h) rather than linking it. MACRO is
# defined to the run-time name of LIBRARY (a path to its .so), e.g.
# "libcurl.so.4"; only the library's headers are used at build time.
function(vexa_loaded_library target macro library)
  get_filename_component(file "${library}" REALPATH)
  get_filename_component(file "${file}" NAME)
  string(REGEX REPLACE "^(lib[^.]*\\.so\\.[0-9]+).*" "\\1" soname "${file}")
  if(NOT soname MATCHES "^lib[^.]*\\.so\\.[0-9]+$")
    message(FATAL_ERROR "no run-time name found for ${library}")
  endif()
  target_compile_definitions(${target} PRIVATE ${macro}="${soname}")
endfunction()
