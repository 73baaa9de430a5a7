# Shared settings of test programs: where the sample files and the built
# programs are. Use: orvane_test_paths(<target>)
function(orvane_test_paths target)
  target_compile_definitions(${target} PRIVATE
    ORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(TARGET orvane-cli)
    target_compile_definitions(${target} PRIVATE ORVANE_CLI="$<TARGET_FILE:orvane-cli>")
  endif()
endfunction()
