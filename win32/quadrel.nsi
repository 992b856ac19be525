; The Windows installer of Quadrel: both programs and their help into Program Files\Quadrel, a
; Start-menu entry for the window program, and an uninstaller that removes exactly these again.
; Made by scripts/package-windows with Debian's makensis:
;   makensis -DVERSION=0.51 -DFILES=<folder with the files> -DICON=<quadrel.ico>
;            -DOUTFILE=<setup.exe> quadrel.nsi
; Silent: "setup.exe /S" installs, "uninstall.exe /S" removes (/D=FOLDER, last, chooses where).
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quadrel"

Name "Quadrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quadrel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "Quadrel"
VIAddVersionKey /LANG=0 "FileDescription" "Quadrel ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Quadrel developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quadrel.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the user's language where it is one of these.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "Quadrel needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Quadrel"
  SetOutPath "$INSTDIR"
  File "${FILES}\quadrel.exe"
  File "${FILES}\quadrelcmd.exe"
  File "${FILES}\README.txt"
  SetOutPath "$INSTDIR\help"
  File "${FILES}\help\index.html"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Quadrel.lnk" "$INSTDIR\quadrel.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quadrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quadrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quadrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the installer put there, and nothing else: the users' settings (%APPDATA%\quadrel) and
; the backup files beside their videos stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\Quadrel.lnk"
  Delete "$INSTDIR\help\index.html"
  RMDir "$INSTDIR\help"
  Delete "$INSTDIR\quadrel.exe"
  Delete "$INSTDIR\quadrelcmd.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
