# What keeps a clean build cheap.
#
# Unity builds: the files of a window library or a test program are compiled in batches, so the
# outside headers every such file includes (Qt's widgets, QCustomPlot, GoogleTest) are parsed once
# a batch instead of once a file. The engine and the other libraries without windows, whose files
# are light to parse, and the benchmarks compile file by file as before: batching changes what the
# compiler inlines, and their speed is measured. Files whose file-local names clash with a
# neighbour's are listed in unity_apart.txt and compiled on their own.
function(qv_compile_cost_setup)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt apart REGEX "^[^#]")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt)
  qv_targets_of_folders(all ${QV_FOLDERS} tests bench)
  qv_targets_of_folders(benchmarks bench)
  # Each batched file with its target, for the suite's check of file-local names.
  set(batched)
  foreach(t IN LISTS all)
    qv_link_closure(${t} libs)
    # moc has nothing to do where Qt is not linked; its scan of every file would still run.
    if(NOT "Qt6::Core" IN_LIST libs)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    endif()
    if(t IN_LIST benchmarks OR NOT ("Qt6::Widgets" IN_LIST libs OR "GTest::gtest" IN_LIST libs))
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT srcs)
      continue()
    endif()
    foreach(s IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
      if(rel IN_LIST apart)
        set_property(SOURCE ${abs} DIRECTORY ${dir} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      elseif(rel MATCHES "\\.cpp$" AND NOT rel MATCHES "^\\.\\.")
        string(APPEND batched "${t}|${rel}\n")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/batched_files.txt CONTENT "${batched}" @ONLY)
endfunction()
