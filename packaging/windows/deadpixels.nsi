; The Windows installer: deadpixels.exe into the user's own programs folder, a Start-menu
; shortcut, and an entry in Settings' list of installed programs. Per-user, so no administrator
; rights are asked for; /S installs (and the uninstaller's /S removes) without a window.
;
; packaging/build-windows defines everything that varies:
;   VERSION      the Debian package's version, shown in the list of installed programs
;   VIVERSION    the same as four numbers, for the version resource
;   EXE          the program to install
;   ICON         the program's icon file, for the installer and the uninstaller
;   OUTFILE      where the installer goes
;   SIGN         (for a signed build only) the command that signs a program in place,
;                packaging/sign-windows: the uninstaller is signed before it is packed, the
;                installer once it is written
; The script is UTF-8 (makensis -INPUTCHARSET UTF8).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define TITLE "Просмотр битых пикселей на мониторе"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\deadpixels"
!define PUBLISHER "deadpixels developers"
!define SHORTCUT "$SMPROGRAMS\${TITLE}.lnk"

Name "${TITLE}"
Caption "${TITLE} ${VERSION}"
UninstallCaption "${TITLE} ${VERSION}"
OutFile "${OUTFILE}"
!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
    !finalize '"${SIGN}" "%1"' = 0
!endif
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\deadpixels"
BrandingText "deadpixels ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; The only page: progress, then Close. There is nothing to choose.
Page instfiles
UninstPage instfiles

!include "FileFunc.nsh"

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

VIProductVersion "${VIVERSION}"
VIFileVersion "${VIVERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${TITLE}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "${TITLE}: установка"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "MIT License, ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"

Section
    ; The folder above ours, and the key above the uninstall entry, may be new too (a new user
    ; has neither): the uninstaller removes them only if they were made here.
    IfFileExists "$LOCALAPPDATA\Programs\*.*" +2
        StrCpy $0 1
    EnumRegKey $5 HKCU "${UNINSTALL_PARENT}" 0
    StrCmp $5 "" 0 parent_known
    EnumRegValue $5 HKCU "${UNINSTALL_PARENT}" 0
    StrCmp $5 "" 0 parent_known
    ; No subkey, no value: it may still exist empty, which is as good as new to anyone.
    StrCpy $4 2
    parent_known:

    SetOutPath "$INSTDIR"
    File "/oname=deadpixels.exe" "${EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The shortcut starts the program in its own folder and shows the program's own icon.
    CreateShortcut "${SHORTCUT}" "$INSTDIR\deadpixels.exe" "" "$INSTDIR\deadpixels.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\deadpixels.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as the list of installed programs reads it: the folder as installed.
    ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
    StrCmp $0 1 0 +2
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder" 1
    StrCmp $4 2 0 +2
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "MadeUninstallKey" 1
SectionEnd

Section "Uninstall"
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "MadeProgramsFolder"
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "MadeUninstallKey"
    Delete "${SHORTCUT}"
    Delete "$INSTDIR\deadpixels.exe"
    Delete "$INSTDIR\uninstall.exe"
    ; Only if empty: whatever else someone put there stays.
    RMDir "$INSTDIR"
    StrCmp $0 1 0 +2
        RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    StrCmp $1 1 0 +2
        DeleteRegKey /ifempty HKCU "${UNINSTALL_PARENT}"
    ; The uninstaller runs from a copy of itself in a folder of its own under the temporary
    ; folder, so that it can delete the original. That copy asks Windows to remove itself and its
    ; folder at the next restart, but names the folder first, when it is not yet empty: so the
    ; folder is named once more, after the copy. RMDir takes only an empty folder.
    StrCmp "$EXEDIR" "$INSTDIR" +2
        RMDir /REBOOTOK "$EXEDIR"
SectionEnd
