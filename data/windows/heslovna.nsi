; The Windows installer (NSIS 3, Czech). Built by scripts/windows/package.sh:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> heslovna.nsi
Unicode true
; 64-bit programs, and a 64-bit installer (runs where only 64-bit Windows
; code can run, and writes to the 64-bit Program Files and registry).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna"

Name "Heslovna"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Heslovna"
InstallDirRegKey HKLM "Software\Heslovna" "InstallDir"
RequestExecutionLevel admin
BrandingText "Heslovna ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1029 "ProductName" "Heslovna"
VIAddVersionKey /LANG=1029 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "FileDescription" "Instalace programu Heslovna"
VIAddVersionKey /LANG=1029 "CompanyName" "The Heslovna developers"
VIAddVersionKey /LANG=1029 "LegalCopyright" "GPL-2.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\heslovna.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

Section "Heslovna"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\heslovna.exe"
  File "${STAGE}\heslovna-cli.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\CTIMNE.txt"
  SetOutPath "$INSTDIR\cs"
  File "${STAGE}\cs\wxstd.mo"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Heslovna.lnk" "$INSTDIR\heslovna.exe" "" "$INSTDIR\heslovna.exe" 0

  WriteRegStr HKLM "Software\Heslovna" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Heslovna"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Heslovna developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\heslovna.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Heslovna.lnk"
  Delete "$INSTDIR\heslovna.exe"
  Delete "$INSTDIR\heslovna-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\CTIMNE.txt"
  Delete "$INSTDIR\cs\wxstd.mo"
  RMDir "$INSTDIR\cs"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Heslovna"
SectionEnd
