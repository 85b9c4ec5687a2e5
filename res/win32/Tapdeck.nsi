; The Windows installer: Tapdeck-<version>-setup.exe, in Korean, for the
; current user alone (no administrator rights). Made by the Windows build
; (cmake/WindowsInstaller.cmake), which passes:
;   TAPDECK_VERSION       the version the program shows, shown and written to the uninstall entry
;   TAPDECK_FILE_VERSION  the project's version with four numbers, for the version information
;   TAPDECK_PUBLISHER     the publisher named in the uninstall entry
;   TAPDECK_STAGE         the folder holding Tapdeck.exe and readme-ko.txt
;   TAPDECK_ICON          the program's icon
;   TAPDECK_OUTFILE       the installer to write
;
; Silent: setup.exe /S installs without a desktop shortcut, /S /DESKTOP with
; one. uninstall.exe /S removes, but goes on from a copy of itself in the
; temporary folder and returns at once; the uninstall entry's quiet command
; (QuietUninstallString, below) returns only once all is gone, so that
; whoever runs it can wait for it. The user's working folder
; %USERPROFILE%\Tapdeck, where result.txt and screen.bmp land, is made here
; and never removed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tapdeck"
!define PROGRAM "Tapdeck.exe"
!define UNINSTALLER "uninstall.exe"
!define WORK_FOLDER "$PROFILE\Tapdeck"

Name "Tapdeck"
Caption "Tapdeck ${TAPDECK_VERSION} 설치"
UninstallCaption "Tapdeck 제거"
OutFile "${TAPDECK_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tapdeck"
BrandingText "Tapdeck ${TAPDECK_VERSION}"

VIProductVersion "${TAPDECK_FILE_VERSION}"
VIFileVersion "${TAPDECK_FILE_VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "Tapdeck"
VIAddVersionKey /LANG=1042 "ProductVersion" "${TAPDECK_VERSION}"
VIAddVersionKey /LANG=1042 "FileVersion" "${TAPDECK_FILE_VERSION}"
VIAddVersionKey /LANG=1042 "CompanyName" "${TAPDECK_PUBLISHER}"
VIAddVersionKey /LANG=1042 "FileDescription" "Tapdeck 설치 프로그램"
VIAddVersionKey /LANG=1042 "LegalCopyright" "${TAPDECK_PUBLISHER}"

!define MUI_ICON "${TAPDECK_ICON}"
!define MUI_UNICON "${TAPDECK_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The finish page starts the program the way its shortcut does.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Tapdeck 실행"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Korean"

; An earlier install is removed by its own uninstaller first, wherever it
; went, so that nothing of it (a desktop shortcut, a file it had and this
; version has not) outlives it. Its folder and the user's files stay.
Function RemoveEarlierInstall
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  DetailPrint "이전 버전을 제거하는 중: $0"
  ; _?= runs it in place and makes ExecWait wait for it.
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
FunctionEnd

Section "Tapdeck" SectionProgram
  SectionIn RO
  Call RemoveEarlierInstall

  SetOutPath "$INSTDIR"
  File "${TAPDECK_STAGE}\${PROGRAM}"
  File "${TAPDECK_STAGE}\readme-ko.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The shortcut's working folder is the one CreateShortCut finds current.
  CreateDirectory "${WORK_FOLDER}"
  SetOutPath "${WORK_FOLDER}"
  CreateShortCut "$SMPROGRAMS\Tapdeck.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  SetOutPath "$INSTDIR"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tapdeck"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${TAPDECK_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${TAPDECK_PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; The uninstaller run in place (_?=) is the process its caller waits for,
  ; but cannot delete its own file while it runs; the command interpreter
  ; that runs it does, with the folders it leaves, once it has ended, and
  ; only when it ended well.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$SYSDIR\cmd.exe" /d /s /c "start "" /wait "$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR&& (del "$INSTDIR\${UNINSTALLER}"& rmdir "$INSTDIR"& rmdir "$LOCALAPPDATA\Programs"& exit 0) 2>nul"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "바탕 화면 바로 가기" SectionDesktop
  SetOutPath "${WORK_FOLDER}"
  CreateShortCut "$DESKTOP\Tapdeck.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0
  SetOutPath "$INSTDIR"
SectionEnd

Function .onInit
  SetShellVarContext current
  ; /DESKTOP asks for the desktop shortcut, for a silent install too.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOP" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionDesktop}
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "${WORK_FOLDER}"
  Exec '"$INSTDIR\${PROGRAM}"'
  SetOutPath "$INSTDIR"
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; What the installer put there goes; the program folder only when nothing
; else is left in it (an adb.exe the user added stays, with its folder), and
; the user's working folder always stays.
Section "Uninstall"
  Delete "$SMPROGRAMS\Tapdeck.lnk"
  Delete "$DESKTOP\Tapdeck.lnk"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\readme-ko.txt"
  ; Run in place (_?=), it cannot delete itself, nor so its folder: the
  ; quiet uninstall command does both after it.
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; The per-user programs folder, when this install was all it held.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
