; The Windows installer (NSIS 3, Czech). Built by scripts/windows/package.sh:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> heslovna.nsi
Unicode true
; 64-bit programs, and a 64-bit installer (runs where only 64-bit Windows
; code can run, and writes to the 64-bit Program Files and registry).
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

; For all users (Program Files, administrator rights) or for the current
; user only (its own Programs folder, no administrator rights): chosen on a
; page, or with /AllUsers or /CurrentUser; an update and the uninstaller
; keep the mode of the installation they find.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Heslovna"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "Software\Heslovna"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "Software\Heslovna"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallDir"
!include "MultiUser.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Heslovna"
; Win+R and "start heslovna" find the program by its name.
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\heslovna.exe"
; The right-click commands on every .pdf file, whichever program opens it.
!define PDF_VERBS_KEY "Software\Classes\SystemFileAssociations\.pdf\shell"

Name "Heslovna"
OutFile "${OUTFILE}"
BrandingText "Heslovna ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1029 "ProductName" "Heslovna"
VIAddVersionKey /LANG=1029 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1029 "FileDescription" "Instalace programu Heslovna"
VIAddVersionKey /LANG=1029 "CompanyName" "Vývojáři programu Heslovna"
VIAddVersionKey /LANG=1029 "LegalCopyright" "Copyright © 2026 vývojáři programu Heslovna"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; Started through Explorer, the program runs as the logged-in user, not
; with the installer's administrator rights (which would keep Explorer's
; files from being dropped on it).
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsLoggedInUser

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

; A locked file would be skipped and the old program left in place.
AllowSkipFiles off

Function StartAsLoggedInUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\heslovna.exe"'
FunctionEnd

; A running program cannot be replaced or removed: asked to close it, or,
; in silent mode, ending with status 2 before anything changed. A running
; program's file cannot be opened for writing, which is the test.
!macro RefuseWhileRunning UN
Function ${UN}RefuseWhileRunning
  StrCpy $1 0
  check:
  IntOp $1 $1 + 1
  StrCmp $1 1 0 +2
    StrCpy $2 "$INSTDIR\heslovna.exe"
  StrCmp $1 2 0 +2
    StrCpy $2 "$INSTDIR\heslovna-cli.exe"
  StrCmp $1 3 done
  IfFileExists "$2" 0 check
  ClearErrors
  FileOpen $0 "$2" a
  IfErrors running
  FileClose $0
  Goto check
  running:
  IfSilent 0 ask
    SetErrorLevel 2
    Quit
  ask:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Heslovna je spuštěná ($2). Zavřete ji a zkuste to znovu." IDRETRY retry
  Quit
  retry:
  IntOp $1 $1 - 1
  Goto check
  done:
FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Function .onInit
  !insertmacro MULTIUSER_INIT
  Call RefuseWhileRunning
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  Call un.RefuseWhileRunning
FunctionEnd

; Send to belongs to the current user in either mode.
!macro BackToInstallModeContext
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
!macroend

; A right-click command on .pdf files: Explorer starts the window with the
; file and the command preset. Shown for any number of selected files.
!macro PdfVerb KEY TITLE OPTION
  WriteRegStr SHCTX "${PDF_VERBS_KEY}\${KEY}" "MUIVerb" "${TITLE}"
  WriteRegStr SHCTX "${PDF_VERBS_KEY}\${KEY}" "Icon" "$INSTDIR\heslovna.exe,0"
  WriteRegStr SHCTX "${PDF_VERBS_KEY}\${KEY}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${PDF_VERBS_KEY}\${KEY}\command" "" '"$INSTDIR\heslovna.exe" ${OPTION} "%1"'
!macroend

Section "Heslovna" SectionProgram
  SectionIn RO
  ; Again for a folder chosen on the directory page.
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "${STAGE}\heslovna.exe"
  File "${STAGE}\heslovna-cli.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\CTIMNE.txt"
  SetOutPath "$INSTDIR\cs"
  File "${STAGE}\cs\wxstd.mo"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"


  WriteRegStr SHCTX "Software\Heslovna" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${APP_PATHS_KEY}" "" "$INSTDIR\heslovna.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Heslovna"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Vývojáři programu Heslovna"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\heslovna.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$MultiUser.InstallMode'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Položka v nabídce Start" SectionStartMenu
  CreateShortcut "$SMPROGRAMS\Heslovna.lnk" "$INSTDIR\heslovna.exe" "" "$INSTDIR\heslovna.exe" 0
SectionEnd

Section /o "Zástupce na ploše" SectionDesktop
  CreateShortcut "$DESKTOP\Heslovna.lnk" "$INSTDIR\heslovna.exe" "" "$INSTDIR\heslovna.exe" 0
SectionEnd

; Send to hands every selected file to one start of the program, so that
; they make one batch.
Section "Příkazy Zaheslovat PDF a Odstranit heslo z PDF (místní nabídka, Odeslat)" SectionCommands
  !insertmacro PdfVerb "Heslovna.Zaheslovat" "Zaheslovat PDF" "--encrypt"
  !insertmacro PdfVerb "Heslovna.OdstranitHeslo" "Odstranit heslo z PDF" "--decrypt"
  SetShellVarContext current
  CreateShortcut "$SENDTO\Zaheslovat PDF.lnk" "$INSTDIR\heslovna.exe" "--encrypt" "$INSTDIR\heslovna.exe" 0
  CreateShortcut "$SENDTO\Odstranit heslo z PDF.lnk" "$INSTDIR\heslovna.exe" "--decrypt" "$INSTDIR\heslovna.exe" 0
  !insertmacro BackToInstallModeContext
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "Heslovna a heslovna-cli (nutné)."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionStartMenu} "Heslovna v nabídce Start."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionDesktop} "Zástupce programu Heslovna na ploše."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionCommands} "Zaheslovat PDF a Odstranit heslo z PDF v místní nabídce souborů PDF a v nabídce Odeslat."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  Delete "$SMPROGRAMS\Heslovna.lnk"
  Delete "$DESKTOP\Heslovna.lnk"
  DeleteRegKey SHCTX "${PDF_VERBS_KEY}\Heslovna.Zaheslovat"
  DeleteRegKey SHCTX "${PDF_VERBS_KEY}\Heslovna.OdstranitHeslo"
  SetShellVarContext current
  Delete "$SENDTO\Zaheslovat PDF.lnk"
  Delete "$SENDTO\Odstranit heslo z PDF.lnk"
  !insertmacro BackToInstallModeContext
  Delete "$INSTDIR\heslovna.exe"
  Delete "$INSTDIR\heslovna-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\CTIMNE.txt"
  Delete "$INSTDIR\cs\wxstd.mo"
  RMDir "$INSTDIR\cs"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "Software\Heslovna"
  DeleteRegKey SHCTX "${APP_PATHS_KEY}"
SectionEnd
