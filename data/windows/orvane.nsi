; The Windows installer of Orvane and Harkpost, made by tools/windows.sh:
;   makensis /DVERSION=... /DSOURCE=<the zip's folder> /DLISTS=<folder> /DOUTFILE=... orvane.nsi
; LISTS holds files.nsh (the File lines of every program file, folders
; included), removal.nsh (the Delete and RMDir lines that undo them) and
; shortcuts.nsh (a Start-menu entry for each program in the package).
;
; It installs for the current user alone, without administrator rights,
; into a folder the user can write to: the programs keep their batch files,
; saved options and definition files beside themselves. Uninstalling removes
; what was installed, the Start-menu entries and the entry in Windows' list
; of programs; files the programs wrote in the folder stay, and so do the
; settings in the registry.

; A 64-bit installer, as the programs are (and as a 64-bit Wine runs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Orvane ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestrova\Orvane"
InstallDirRegKey HKCU "Software\Kestrova\Orvane Setup" "InstallLocation"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Orvane and Harkpost"
  SetOutPath "$INSTDIR"
  !include "${LISTS}/files.nsh"
  WriteUninstaller "$INSTDIR\Uninstall Orvane.exe"

  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Orvane"
  !include "${LISTS}/shortcuts.nsh"
  CreateShortcut "$SMPROGRAMS\Orvane\Uninstall Orvane.lnk" "$INSTDIR\Uninstall Orvane.exe"

  WriteRegStr HKCU "Software\Kestrova\Orvane Setup" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Orvane ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kestrova"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall Orvane.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Orvane\*.lnk"
  RMDir "$SMPROGRAMS\Orvane"
  !include "${LISTS}/removal.nsh"
  Delete "$INSTDIR\Uninstall Orvane.exe"
  ; Only when nothing of the user's is left in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Kestrova\Orvane Setup"
SectionEnd
