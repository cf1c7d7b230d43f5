#!/usr/bin/env bash
# "qvxhost gallery" end to end: the page and a picture for every call, opened in
# headless Chromium, which must load every image; a screenshot of the page that is
# not blank; silence on standard error when it is no terminal, and a progress bar
# when it is one. Rows that answer with a failure must be the expected ones.
# Usage: check_gallery.sh QVXHOST READER [--no-tty] [--made-in DIR | --browse DIR]
#   QVXHOST makes the gallery (the Linux tool, or tests/qvxhost_wine.sh);
#   READER is a qvxhost that reads PNG files, for the screenshot;
#   --no-tty skips the terminal run (one more start of QVXHOST);
#   --made-in DIR makes the gallery in DIR and checks all but what Chromium shows,
#   --browse DIR checks in Chromium a gallery made so (Chromium, a 64-bit program,
#   then runs outside the emulated PC that runs Wine).
set -u
qvxhost=$1
reader=$2
shift 2
tty="" made_in="" browse_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-tty) tty=--no-tty ;;
    --made-in) made_in=$2; shift ;;
    --browse) browse_only=$2; shift ;;
  esac
  shift
done
if [ -n "$made_in$browse_only" ]; then
  work=$made_in$browse_only
  [ -n "$made_in" ] && rm -rf "$work" && mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The rows that answer with a failure, by row id, each with its reason. Any other
# row that fails, and any of these that succeeds, fails the check.
expected_failing_rows() {
  cat <<'EOF'
PaletteQVX                        a 32-bit picture has no palette of its own
PicHandleQVX                      kept for older programs: always Nil
BuildPictureWithGWorldHandleQVX   no graphics world on a command line (handle 0)
EOF
  if [ -z "${DISPLAY:-}" ]; then
    cat <<'EOF'
ScreenshotDisplayQVX              no display to capture
ScreenshotQVX                     no display to capture
ScreenshotRectQVX                 no display to capture
EOF
  fi
}

# check_failing_rows PAGE OUT: the page marks a failing row's answer with
# class="failed", and the summary line in OUT counts them.
check_failing_rows() {
  local page=$1 out=$2 counted marked row
  # (Files, not <(...): an emulated PC's /dev may have no /dev/fd.)
  grep '^<tr id=' "$page" | grep 'class="failed"' | sed 's/^<tr id="\([^"]*\)".*/\1/' | sort > failing-rows.txt
  expected_failing_rows | awk '{print $1}' | sort > expected-rows.txt
  counted=$(sed -n 's/^wrote .*, \([0-9]*\) answered with a failure.*/\1/p' "$out" | tr -d '\r')
  marked=$(grep -c . failing-rows.txt)
  [ "$counted" = "$marked" ] || fail "the summary counts ${counted:-no} failing rows, the page marks $marked"
  for row in $(comm -23 failing-rows.txt expected-rows.txt); do
    fail "row $row failed: $(grep "^<tr id=\"$row\"" "$page" | sed 's/.*<span class="failed">\([^<]*\)<.*/\1/')"
  done
  for row in $(comm -13 failing-rows.txt expected-rows.txt); do
    fail "row $row succeeds, yet is listed as failing: $(expected_failing_rows | sed -n "s/^$row  *//p")"
  done
}

if [ -n "$browse_only" ]; then
  [ -s out.txt ] && [ -f gallery/index.html ] || { echo "FAIL: no gallery made in $work"; exit 1; }
elif ! "$qvxhost" gallery gallery > out.txt 2> err.txt; then
  echo "FAIL: the gallery failed: $(cat out.txt err.txt)"
  exit 1
fi
# (Wine tells of a prefix it makes on its first start.)
grep -v '^wine: ' err.txt > own-err.txt
[ -s own-err.txt ] && fail "standard error is no terminal, yet the gallery wrote to it: $(head -c 300 own-err.txt)"
calls=$(sed -n 's/^wrote gallery\/index.html: \([0-9]*\) calls.*/\1/p' out.txt | tr -d '\r')
[ -n "$calls" ] && [ "$calls" -gt 0 ] || fail "no summary line: $(cat out.txt)"
page=gallery/index.html
# The page says what made it, so that its times can be judged.
version=$("$reader" --version | sed 's/^qvxhost //' | tr -d '\r')
made='<p class="made">Made by qvxhost '"$version"', build [^<]*, with the plugin <code>[^<]*QVXPicturePlugin[^<]*</code>; kernels at \(scalar\|sse2\|avx2\|avx512\) level on [^<]'
grep -q "$made" "$page" || fail "the page does not say what made it: $(grep -o '<p class="made">.*</p>' "$page" | head -c 300)"
[ "$(grep -c '^<tr id=' "$page")" = "$calls" ] || fail "the page has not one row for each of $calls calls"
# (Checked where it was made: which rows fail depends on that machine's display.)
[ -z "$browse_only" ] && check_failing_rows "$page" out.txt
# The QuickDraw row reads the card written as a QuickDraw picture: the card, pixel for pixel.
if [ -z "$browse_only" ]; then
  "$reader" run gallery/card.png -o card.bmp > /dev/null &&
    "$reader" run gallery/BuildPictureWithPicHandleDataQVX.png -o quickdraw.bmp > /dev/null &&
    cmp -s card.bmp quickdraw.bmp || fail "BuildPictureWithPicHandleDataQVX did not make the card of card.pict"
fi

# Every picture the page shows is a whole PNG file in the folder.
images=$(grep -o '<img src="[^"]*"' "$page" | sed 's/<img src="//; s/"$//')
count=$(printf '%s\n' "$images" | grep -c .)
[ "$count" -gt "$calls" ] || fail "only $count images for $calls calls"
for f in $(printf '%s\n' "$images" | sort -u); do
  [ "$(head -c 4 "gallery/$f" | tail -c 3)" = PNG ] || fail "gallery/$f is no PNG file"
  # Whole: browsers show a cut-off PNG as far as it goes and call it loaded.
  [ "$(tail -c 12 "gallery/$f" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ] ||
    fail "gallery/$f does not end with its IEND chunk"
done

if [ -n "$made_in" ]; then
  [ $failures -eq 0 ] && echo "the gallery checks before Chromium passed ($calls calls, $count images)"
  [ $failures -eq 0 ]
  exit
fi

chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "FAIL: no chromium (scripts/setup.sh installs it)"; exit 1; }
browse() {  # browse ARGS...: headless Chromium on the gallery page
  timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$work/profile" "$@" "file://$work/gallery/index.html" 2>/dev/null
}

# The page marks itself with how many of its images loaded.
browse --virtual-time-budget=15000 --dump-dom > dom.html
loaded=$(sed -n 's/.*data-images-loaded="\([0-9]*\/[0-9]*\)".*/\1/p' dom.html | head -n1)
[ "$loaded" = "$count/$count" ] || fail "Chromium loaded ${loaded:-no count of} images, wanted $count/$count"

# A screenshot of the page's top: mostly white page, but not only white.
browse --virtual-time-budget=15000 --screenshot="$work/shot.png" --window-size=1200,1600 > /dev/null
if [ -s shot.png ]; then
  white=$("$reader" run shot.png 'CountColorQVX(&hFFFFFF)' | sed -n 's/.* = //p' | tr -d '\r')
  [ -n "$white" ] && [ "$white" -lt $((1200 * 1600 * 95 / 100)) ] || fail "the screenshot is blank ($white white pixels)"
else
  fail "Chromium wrote no screenshot"
fi

# On a terminal (script gives one) the gallery shows its progress.
if [ "$tty" != --no-tty ] && [ -z "$browse_only" ] && command -v script > /dev/null; then
  script -qec "$(printf '%q ' "$qvxhost" gallery again) 2>&1 >/dev/null" /dev/null > tty.txt < /dev/null
  grep -q "\[#*-*\] [0-9]*/$calls" tty.txt || fail "no progress bar on a terminal: $(head -c 200 tty.txt)"
fi

[ $failures -eq 0 ] && echo "all gallery checks passed ($calls calls, $count images loaded)"
[ $failures -eq 0 ]
