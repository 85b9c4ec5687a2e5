# The Windows download: Tapdeck-<version>-win64.zip with Tapdeck.exe (without
# its debug information) and the Korean readme. Users add their own adb.exe.
set(TAPDECK_WIN64_ZIP ${CMAKE_BINARY_DIR}/Tapdeck-${TAPDECK_VERSION_TEXT}-win64.zip)
set(TAPDECK_WIN64_README ${PROJECT_SOURCE_DIR}/res/win32/readme-ko.txt)
set(TAPDECK_WIN64_STAGE ${CMAKE_BINARY_DIR}/package/win64)
set(stage ${TAPDECK_WIN64_STAGE})

set(strip_command)
if(CMAKE_STRIP)
  set(strip_command COMMAND ${CMAKE_STRIP} --strip-debug ${stage}/Tapdeck.exe)
endif()

add_custom_command(OUTPUT ${TAPDECK_WIN64_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${TAPDECK_WIN64_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Tapdeck> ${TAPDECK_WIN64_README} ${stage}
  ${strip_command}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
    ${CMAKE_COMMAND} -E tar cf ${TAPDECK_WIN64_ZIP} --format=zip Tapdeck.exe readme-ko.txt
  DEPENDS Tapdeck ${TAPDECK_WIN64_README}
  COMMENT "Packing Tapdeck-${TAPDECK_VERSION_TEXT}-win64.zip"
  VERBATIM)
add_custom_target(tapdeck_win64_zip ALL DEPENDS ${TAPDECK_WIN64_ZIP})
