# Every C++ file of the program, its tests, benchmarks and tools follows
# .clang-format. Run with -DSOURCE_DIR=<checkout> -DCLANG_FORMAT=<program>.
file(GLOB_RECURSE files
  "${SOURCE_DIR}/core/*.h" "${SOURCE_DIR}/core/*.cpp"
  "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp"
  "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp"
  "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.cpp"
  "${SOURCE_DIR}/bench/*.h" "${SOURCE_DIR}/bench/*.cpp"
  "${SOURCE_DIR}/tools/*.h" "${SOURCE_DIR}/tools/*.cpp")
execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${files}
  RESULT_VARIABLE result
  ERROR_VARIABLE problems)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "not formatted by .clang-format (run clang-format -i on these):\n${problems}")
endif()
