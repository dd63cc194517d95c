# The end of a check of the tree's sources: fails when nothing was looked at (a wrong or empty input
# would otherwise pass) or when faults were found, else says what holds.
function(qv_check_report count nothing_message faults_var faults_title ok_message)
  if(count EQUAL 0)
    message(FATAL_ERROR "${nothing_message}")
  endif()
  if(${faults_var})
    list(JOIN ${faults_var} "\n  " text)
    message(FATAL_ERROR "${faults_title}:\n  ${text}")
  endif()
  message(STATUS "${ok_message}")
endfunction()
