# Fails when a test source names a fixed path under the temporary folder. The suite runs each test
# as a process of its own, several at once, and suites of other checkouts may run beside it: two
# tests writing the same name there remove or overwrite each other's files. A test writes in a
# folder of its own (tests/support/temp_folder.h) or under a name made unique where it is made: a
# mkstemp/mkdtemp pattern, the process id, a random number, a QTemporaryDir or QTemporaryFile.
#
# Read statement by statement (comments dropped), a statement is at fault when, without such a
# mark, it
#   - joins a name onto the temporary folder (std::filesystem::temp_directory_path() / "a",
#     QDir::tempPath() + "/a", testing::TempDir() + "a", QDir::temp().filePath("a"), ...);
#   - keeps the temporary folder itself for names added later (dir = testing::TempDir());
#   - spells a path under /tmp as a plain name ("/tmp/a.txt"). Text with an escape or a colon
#     (a damaged name, a display) and text an expectation only compares are no file and pass.
#
# cmake -DTESTS_DIR=<tests folder> -P check_temp_names.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED TESTS_DIR)
  message(FATAL_ERROR "check_temp_names: TESTS_DIR not given")
endif()

set(temp_folder
  "(temp_directory_path\\([a-z_]*\\)|QDir::tempPath\\(\\)|QDir::temp\\(\\)|testing::TempDir\\(\\)|TempLocation\\)|getenv\\(\"(TMPDIR|TMP|TEMP)\"\\))")
set(joined "${temp_folder}[) \t\r\n]*(/|\\+|\\.(absoluteF|f)ilePath\\([^)])")
set(kept "=[^=]*${temp_folder}[) \t\r\n]*$")
set(plain_tmp "\"/tmp/[A-Za-z0-9_./+-]*\"")
set(unique "XXXXXX|getpid|random_device|QTemporaryDir|QTemporaryFile")

file(GLOB_RECURSE sources LIST_DIRECTORIES false ${TESTS_DIR}/*.cpp ${TESTS_DIR}/*.h)
set(faults)
set(checked 0)
foreach(source IN LISTS sources)
  math(EXPR checked "${checked} + 1")
  file(READ ${source} text)
  if(NOT text MATCHES "${temp_folder}|\"/tmp/")
    continue()
  endif()
  file(RELATIVE_PATH shown ${TESTS_DIR} ${source})
  # Statements end at semicolons and braces. Brackets would keep a CMake list from splitting at
  # the semicolons inside them. Line comments go (a "//" after a colon, as in a URL, is kept).
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REGEX REPLACE "[{}]" ";" text "${text}")
  string(REGEX REPLACE "^//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "([ \t\n])//[^\n]*" "\\1" text "${text}")
  set(line 1)
  foreach(statement IN LISTS text)
    set(what)
    set(hit)
    if(statement MATCHES "${unique}")
    elseif(statement MATCHES "${joined}")
      set(what "names a fixed file under the temporary folder")
      set(hit "${CMAKE_MATCH_0}")
    elseif(statement MATCHES "${kept}")
      set(what "keeps the temporary folder itself for fixed names")
      set(hit "${CMAKE_MATCH_0}")
    elseif(NOT statement MATCHES "^[ \t\r\n]*(EXPECT|ASSERT)_" AND statement MATCHES "${plain_tmp}")
      set(what "names a fixed path under /tmp")
      set(hit "${CMAKE_MATCH_0}")
    endif()
    if(what)
      string(FIND "${statement}" "${hit}" at)
      string(SUBSTRING "${statement}" 0 ${at} before)
      string(REGEX REPLACE "[^\n]" "" breaks "${before}")
      string(LENGTH "${breaks}" n)
      math(EXPR at_line "${line} + ${n}")
      list(APPEND faults "tests/${shown}:${at_line}: ${what}")
    endif()
    string(REGEX REPLACE "[^\n]" "" breaks "${statement}")
    string(LENGTH "${breaks}" n)
    math(EXPR line "${line} + ${n}")
  endforeach()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/check_report.cmake)
qv_check_report(${checked} "check_temp_names: no test source under ${TESTS_DIR}"
  faults "Test sources naming a fixed path under the temporary folder (use test::TempFolder)"
  "${checked} test sources name no fixed path under the temporary folder")
