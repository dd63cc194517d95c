# The shared folder of instrument files (realdata) and hostile inputs (repro) beside the source
# tree; tests that need it are skipped where it is absent.
set(QV_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" CACHE PATH "Folder holding realdata/ and repro/")

# A test's time limit is there to stop a hang, not to time it. Sanitized builds run several times
# slower, and most under a full parallel suite whose engines share the cores, so their presets
# widen every limit by this factor.
set(QV_TEST_TIME_FACTOR 1 CACHE STRING "Factor on every test's time limit")
math(EXPR QV_TEST_TIMEOUT "600 * ${QV_TEST_TIME_FACTOR}")

# qv_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [GUI] [CLIPBOARD])
#
# One GoogleTest executable; its cases are discovered when ctest runs, so a build does
# not have to start every test binary. GUI tests link Qt Test and need a display: the
# test command gives each running GUI case an Xvfb server of its own; run by hand under
# one shared server, CLIPBOARD cases (which use the display's clipboard) still never run
# alongside another such case.
function(qv_add_test)
  cmake_parse_arguments(T "GUI;CLIPBOARD" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_GUI AND NOT QV_BUILD_GUI)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${QV_TEST_TIMEOUT})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A test's own code is checked, not timed: light optimisation saves about a tenth of a clean
  # build, and the libraries under test keep the release flags.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:Release>:-O1>)
  set(displays)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/display_slot.cpp)
    # One X server a running GUI test when ctest is given the displays (scripts/test does).
    set(displays RESOURCE_GROUPS displays:1)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_REALDATA_DIR="${QV_SHARED_DIR}/realdata"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    QV_TEST_TIME_FACTOR=${QV_TEST_TIME_FACTOR})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set(locks)
  if(T_CLIPBOARD)
    set(locks RESOURCE_LOCK display_clipboard)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ${locks} ${displays}
    DISCOVERY_TIMEOUT 60)
endfunction()

# qv_add_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(qv_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# qv_repro_file(<var> <name>): the path in the build tree where the shared repro file <name>.xz is
# decompressed at build time by the target named in <var>_TARGET, which its users depend on. Where
# the shared folder lacks the file nothing is made and the path stays absent: its users say so or
# skip.
function(qv_repro_file var name)
  set(out "${PROJECT_BINARY_DIR}/repro/${name}")
  string(MAKE_C_IDENTIFIER "qv_repro_${name}" target)
  if(NOT TARGET ${target})
    add_custom_target(${target})
    if(EXISTS "${QV_SHARED_DIR}/repro/${name}.xz")
      add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/repro"
        COMMAND xz -dc "${QV_SHARED_DIR}/repro/${name}.xz" > "${out}"
        DEPENDS "${QV_SHARED_DIR}/repro/${name}.xz" VERBATIM)
      add_custom_target(${target}_file DEPENDS "${out}")
      add_dependencies(${target} ${target}_file)
    endif()
  endif()
  set(${var} "${out}" PARENT_SCOPE)
  set(${var}_TARGET ${target} PARENT_SCOPE)
endfunction()
