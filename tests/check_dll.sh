#!/bin/sh
# The Windows DLL exports exactly REALPluginMain, undecorated, and imports only
# Windows system libraries, and carries the given version in its version resource.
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

# The version resource, read back from the file as Windows' file properties show it:
# the project's version, as numbers and as text, and the product's names.
version=$2
resource=$(i686-w64-mingw32-windres -i "$dll" -O rc)
numbers="$(printf "%s" "$version" | sed "s/\./, /g"), 0"
failures=0
expect() {  # expect PATTERN WHAT
  printf '%s\n' "$resource" | grep -qx "$1" || { echo "the version resource lacks $2"; failures=$((failures + 1)); }
}
expect " FILEVERSION $numbers" "FILEVERSION $numbers"
expect " PRODUCTVERSION $numbers" "PRODUCTVERSION $numbers"
for field in FileVersion ProductVersion; do
  expect " *VALUE \"$field\", \"$version\"" "$field \"$version\""
done
expect ' *VALUE "ProductName", "QVXPicturePlugin"' 'ProductName "QVXPicturePlugin"'
expect ' *VALUE "OriginalFilename", "QVXPicturePlugin.dll"' 'OriginalFilename "QVXPicturePlugin.dll"'
expect ' *VALUE "FileDescription", "QVXPicturePlugin: [^"]*"' 'a FileDescription'
expect ' *VALUE "LegalCopyright", "Copyright (c) [0-9]* [^"]*MIT licence"' 'a LegalCopyright naming the licence'
[ $failures -eq 0 ] && echo "version resource: $version"
[ $failures -eq 0 ]
