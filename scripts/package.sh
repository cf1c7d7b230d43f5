#!/usr/bin/env bash
# scripts/package.sh [--win32 DIR] [--gallery DIR] [--out DIR]
# Writes OUT/QVXPicturePlugin-<version>.zip (OUT defaults to dist/): one folder of
# that name holding the DLL and qvxhost.exe of the win32 build, the reference page
# (docs/reference.md and a self-contained HTML rendering of it, whose gallery links
# lead into gallery/), the gallery that scripts/run.sh makes, LICENSE, CHANGELOG.md
# and a short README.txt. The version is the one the win32 build was made with.
# Without --win32 it sets up and builds the win32 preset; without --gallery it runs
# scripts/run.sh for the gallery.
set -euo pipefail
cd "$(dirname "$0")/.."
win32="" gallery="" out=dist
while [ $# -gt 0 ]; do
  case "$1" in
    --win32 | --gallery | --out)
      [ $# -ge 2 ] || { echo "package.sh: $1 needs a folder" >&2; exit 2; }
      declare "${1#--}=$2"
      shift 2 ;;
    *) echo "usage: scripts/package.sh [--win32 DIR] [--gallery DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
if [ -z "$win32" ]; then
  scripts/setup.sh
  scripts/build.sh win32
  win32=build/win32
fi
if [ -z "$gallery" ]; then
  scripts/run.sh
  gallery=gallery
fi

# Debian's Python, which scripts/setup.sh gives the Markdown module (one found
# earlier on PATH may lack it).
python=/usr/bin/python3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win32/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $win32/CMakeCache.txt" >&2; exit 1; }
name=QVXPicturePlugin-$version
mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/$name
mkdir -p "$root/docs"
cp "$win32/QVXPicturePlugin.dll" "$win32/qvxhost.exe" LICENSE CHANGELOG.md "$root/"
cp -r "$gallery" "$root/gallery"
cp docs/reference.md "$root/docs/"
{
  cat <<HEAD
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>QVXPicturePlugin $version reference</title>
<style>
body { font-family: sans-serif; max-width: 52em; margin: 1.5em auto; padding: 0 1em; color: #222; line-height: 1.45; }
code { font-size: 0.92em; background: #f3f3f3; padding: 0 0.2em; }
pre { background: #f3f3f3; padding: 0.6em 0.8em; overflow-x: auto; }
pre code { padding: 0; }
h3, h4 { margin-top: 1.6em; }
</style></head>
<body>
HEAD
  "$python" -m markdown -x fenced_code -x tables docs/reference.md
  echo '</body></html>'
} > "$root/docs/reference.html"
cat > "$root/README.txt" <<README
QVXPicturePlugin $version

Put QVXPicturePlugin.dll in the Plugins folder beside your development
environment's program, and start it again: the methods and classes appear on
Picture, Graphics and in the global namespace.

docs/reference.html (or .md)  every method, property and class, with examples
gallery/index.html            every call shown on a test card
qvxhost.exe                   a command-line host: "qvxhost.exe list" shows what the
                              DLL beside it registers; "qvxhost.exe run" tries calls
                              on BMP pictures
CHANGELOG.md                  what changed in each version
LICENSE                       the MIT licence
README

zip=$out/$name.zip
rm -f "$zip"
# Sorted names, so that two packages of the same files list them alike.
"$python" - "$stage" "$name" "$zip" <<'PY'
import os, sys, zipfile
stage, name, target = sys.argv[1:]
with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(os.path.join(stage, name)):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, stage))
PY
echo "wrote $zip"
