; The RaZezi installer, made by tools/package-windows with Debian's makensis:
;   makensis -DVERSION=0.1.0 -DARCH=x86_64 -DSTAGE=<folder> -DOUTFILE=<setup.exe> razezi.nsi
; STAGE holds the files laid out as they are installed (the zip's layout).
;
; The main program never gets a hvdll.dll beside it: the programs look there
; before the maker's folder. The virtual instrument comes as a complete copy
; of the programs with their own hvdll.dll in a folder below, which the main
; programs never search (they never search the current folder, whatever it
; is). The uninstaller removes the files it
; installed, by name, and never touches the settings file in
; %APPDATA%\RaZezi.

!ifndef VERSION | ARCH | STAGE | OUTFILE
  !error "VERSION, ARCH, STAGE and OUTFILE are defined by tools/package-windows"
!endif

Unicode true
!if ${ARCH} == x86_64
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define BITS 64
!else if ${ARCH} == i686
  ; A 32-bit installer: on 64-bit Windows, $PROGRAMFILES is Program Files (x86)
  ; and the registry keys go to the 32-bit view, as for any 32-bit program.
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES"
  !define BITS 32
!else
  !error "ARCH is x86_64 or i686"
!endif

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define NAME "RaZezi"
!define VIRTUAL_NAME "RaZezi (virtual instrument)"
!define VIRTUAL_FOLDER "Virtual instrument"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RaZezi"
!define START_MENU "$SMPROGRAMS\RaZezi"

Name "${NAME} ${VERSION} (${BITS}-bit)"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\RaZezi"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 the RaZezi developers"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "RaZezi" SectionMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}\razezi.exe"
  File "${STAGE}\razezi-ep.exe"
  File "${STAGE}\USER_GUIDE.md"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\images"
  File "${STAGE}\images\*"

  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program in its own folder, which holds no driver.
  SetOutPath "$INSTDIR"
  CreateDirectory "${START_MENU}"
  CreateShortCut "${START_MENU}\${NAME}.lnk" "$INSTDIR\razezi.exe"
  CreateShortCut "${START_MENU}\${NAME} user guide.lnk" "$WINDIR\notepad.exe" \
      '"$INSTDIR\USER_GUIDE.md"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME} (${BITS}-bit)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\razezi.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "${VIRTUAL_NAME}" SectionVirtual
  SetOutPath "$INSTDIR\${VIRTUAL_FOLDER}"
  File "${STAGE}\${VIRTUAL_FOLDER}\razezi.exe"
  File "${STAGE}\${VIRTUAL_FOLDER}\razezi-ep.exe"
  File "${STAGE}\${VIRTUAL_FOLDER}\hvdll.dll"
  CreateDirectory "${START_MENU}"
  CreateShortCut "${START_MENU}\${VIRTUAL_NAME}.lnk" "$INSTDIR\${VIRTUAL_FOLDER}\razezi.exe"
SectionEnd

Section "-Size"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; By name only, and the folders only when empty: a file the user put there
; stays, and so does the settings file, which lives elsewhere.
Section "Uninstall"
  Delete "${START_MENU}\${NAME}.lnk"
  Delete "${START_MENU}\${NAME} user guide.lnk"
  Delete "${START_MENU}\${VIRTUAL_NAME}.lnk"
  RMDir "${START_MENU}"

  Delete "$INSTDIR\${VIRTUAL_FOLDER}\razezi.exe"
  Delete "$INSTDIR\${VIRTUAL_FOLDER}\razezi-ep.exe"
  Delete "$INSTDIR\${VIRTUAL_FOLDER}\hvdll.dll"
  RMDir "$INSTDIR\${VIRTUAL_FOLDER}"

  Delete "$INSTDIR\images\*"
  RMDir "$INSTDIR\images"
  Delete "$INSTDIR\razezi.exe"
  Delete "$INSTDIR\razezi-ep.exe"
  Delete "$INSTDIR\USER_GUIDE.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Function .onInit
  !if ${BITS} == 64
    SetRegView 64
  !endif
  SetShellVarContext all
  ; /NOVIRTUAL leaves the virtual instrument out of a silent installation.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOVIRTUAL" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SectionVirtual}
  ${EndIf}
FunctionEnd

Function un.onInit
  !if ${BITS} == 64
    SetRegView 64
  !endif
  SetShellVarContext all
FunctionEnd
