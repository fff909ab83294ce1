#!/bin/sh
# Morvane.exe needs no DLL beyond Windows' own.
#   imports.sh OBJDUMP Morvane.exe
dlls=$("$1" -p "$2" | sed -n 's/.*DLL Name: *//p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no import table read from $2"; exit 1; }
status=0
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|msvcrt.dll|advapi32.dll|shell32.dll|ole32.dll|uxtheme.dll) ;;
    *) echo "imports a DLL that Windows does not bring: $dll"; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "imports only system DLLs:" $dlls
exit $status
