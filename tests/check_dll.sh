#!/bin/sh
# The Windows DLL exports exactly REALPluginMain, undecorated, and imports only
# Windows system libraries.
set -eu
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d;/^$/d' | awk '{print $NF}')
echo "exports: $exports"
[ "$exports" = "REALPluginMain" ] || { echo "expected exactly one export, REALPluginMain"; exit 1; }
imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
for name in $imports; do
  case "$name" in
    kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|msvcrt.dll) ;;
    *) echo "imports a library that is not a Windows system library: $name"; exit 1 ;;
  esac
done
