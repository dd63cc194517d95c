# Unity builds: the files of a target are compiled in batches, so the outside headers every file
# includes (Qt's widgets, QCustomPlot, GoogleTest, the standard library) are parsed once a batch
# instead of once a file. Files whose file-local names clash with a neighbour's are listed in
# unity_apart.txt and compiled on their own.
function(qv_unity_build_apart)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt apart REGEX "^[^#]")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/unity_apart.txt)
  qv_targets_of_folders(all ${QV_FOLDERS} tests bench)
  foreach(t IN LISTS all)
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
      endif()
    endforeach()
  endforeach()
endfunction()
