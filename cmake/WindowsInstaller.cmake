# The Windows installer: Tapdeck-<version>-setup.exe, made by NSIS (makensis,
# Debian's nsis package) from res/win32/Tapdeck.nsi with the files staged
# for the zip (cmake/WindowsPackage.cmake, included first). <version> is the
# one the program shows (TAPDECK_VERSION_TEXT), which the installer also
# shows and writes to the uninstall entry.
set(TAPDECK_WIN64_SETUP ${CMAKE_BINARY_DIR}/Tapdeck-${TAPDECK_VERSION_TEXT}-setup.exe)
set(TAPDECK_NSIS_SCRIPT ${PROJECT_SOURCE_DIR}/res/win32/Tapdeck.nsi)

find_program(TAPDECK_MAKENSIS makensis)
if(NOT TAPDECK_MAKENSIS)
  message(WARNING "makensis was not found (Debian: nsis): no Windows installer is made")
  return()
endif()

# VIProductVersion and VIFileVersion take four numbers.
set(_tapdeck_file_version
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
string(REGEX REPLACE "\\.$" ".0" _tapdeck_file_version "${_tapdeck_file_version}")

# The command line that makes an installer; the installer's test makes an
# older one with it too.
set(TAPDECK_MAKENSIS_COMMAND ${TAPDECK_MAKENSIS} -V2 -INPUTCHARSET UTF8
  -DTAPDECK_PUBLISHER=${TAPDECK_PUBLISHER}
  -DTAPDECK_STAGE=${TAPDECK_WIN64_STAGE}
  -DTAPDECK_ICON=${PROJECT_SOURCE_DIR}/res/tapdeck.ico)

add_custom_command(OUTPUT ${TAPDECK_WIN64_SETUP}
  COMMAND ${TAPDECK_MAKENSIS_COMMAND}
    -DTAPDECK_VERSION=${TAPDECK_VERSION_TEXT} -DTAPDECK_FILE_VERSION=${_tapdeck_file_version}
    -DTAPDECK_OUTFILE=${TAPDECK_WIN64_SETUP} ${TAPDECK_NSIS_SCRIPT}
  DEPENDS ${TAPDECK_WIN64_ZIP} ${TAPDECK_NSIS_SCRIPT} ${PROJECT_SOURCE_DIR}/res/tapdeck.ico
  COMMENT "Making Tapdeck-${TAPDECK_VERSION_TEXT}-setup.exe"
  VERBATIM)
add_custom_target(tapdeck_win64_setup ALL DEPENDS ${TAPDECK_WIN64_SETUP})

# For the installer's test (tests/win32).
set(TAPDECK_WIN64_SETUP ${TAPDECK_WIN64_SETUP} PARENT_SCOPE)
set(TAPDECK_WIN64_STAGE ${TAPDECK_WIN64_STAGE} PARENT_SCOPE)
set(TAPDECK_NSIS_SCRIPT ${TAPDECK_NSIS_SCRIPT} PARENT_SCOPE)
set(TAPDECK_MAKENSIS_COMMAND ${TAPDECK_MAKENSIS_COMMAND} PARENT_SCOPE)
