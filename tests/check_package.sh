#!/bin/sh
# The package as a user gets it (check_package.sh WIN32_BUILD_DIR VERSION):
# scripts/package.sh's zip, named for the version, holds one folder with the files a
# user needs; unpacked into an empty folder, its qvxhost.exe tells the version and,
# under Wine, loads the DLL beside it and lists what it registers.
set -u
here=$(cd "$(dirname "$0")" && pwd)
win32=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A one-page gallery stands in for scripts/run.sh's, which takes minutes to make.
mkdir "$work/gallery"
echo '<!DOCTYPE html><title>gallery</title>' > "$work/gallery/index.html"
"$here/../scripts/package.sh" --win32 "$win32" --gallery "$work/gallery" --out "$work/dist" ||
  { echo "FAIL: scripts/package.sh failed"; exit 1; }
zip=$work/dist/QVXPicturePlugin-$version.zip
[ -f "$zip" ] || { echo "FAIL: no $zip: $(ls "$work/dist")"; exit 1; }

mkdir "$work/unpacked"
/usr/bin/python3 -m zipfile -e "$zip" "$work/unpacked"
[ "$(ls "$work/unpacked")" = "QVXPicturePlugin-$version" ] ||
  fail "the zip holds more than one folder named for the version: $(ls "$work/unpacked")"
root=$work/unpacked/QVXPicturePlugin-$version
for f in QVXPicturePlugin.dll qvxhost.exe LICENSE CHANGELOG.md README.txt docs/reference.md docs/reference.html \
         gallery/index.html; do
  [ -s "$root/$f" ] || fail "the package has no $f"
done
cmp -s "$root/QVXPicturePlugin.dll" "$win32/QVXPicturePlugin.dll" || fail "the package's DLL is not the one built"
grep -q "^## \[$version\] - [0-9-]*$" "$root/CHANGELOG.md" || fail "CHANGELOG.md has no section for $version"
grep -q '^MIT License$' "$root/LICENSE" || fail "LICENSE is not the MIT licence"
grep -q "<h1[^>]*>QVXPicturePlugin $version reference</h1>" "$root/docs/reference.html" ||
  fail "reference.html has no heading for $version"
grep -q '<pre><code class="language-basic">' "$root/docs/reference.html" || fail "reference.html shows no examples"
# Self-contained: nothing fetched from elsewhere to show it.
grep -Eqi '<(link|script|img)[^>]*(src|href)="?https?:' "$root/docs/reference.html" &&
  fail "reference.html fetches something from the network"
grep -q 'href="../gallery/index.html#RotateQVX"' "$root/docs/reference.html" ||
  fail "reference.html does not link into the package's gallery"

# Run from the unpacked folder with nothing else around: the DLL qvxhost.exe finds
# is the one beside it.
. "$here/wine_env.sh"
wine_prefix_hold
wine_prefix_ready
cd "$root"
said=$(wine "$root/qvxhost.exe" --version | tr -d '\r')
[ "$said" = "qvxhost $version" ] || fail "qvxhost.exe --version said \"$said\""
wine "$root/qvxhost.exe" list > "$work/list.txt" 2>&1
status=$?
tr -d '\r' < "$work/list.txt" > "$work/list-lf.txt"
[ $status -eq 0 ] || fail "qvxhost.exe list failed ($status): $(head -c 400 "$work/list-lf.txt")"
grep -qx 'interface version 6' "$work/list-lf.txt" || fail "qvxhost.exe list loaded no plugin"
grep -q '^[0-9]* registration calls$' "$work/list-lf.txt" || fail "qvxhost.exe list shows no registration"

[ $failures -eq 0 ] && echo "the package QVXPicturePlugin-$version.zip passed its checks"
[ $failures -eq 0 ]
