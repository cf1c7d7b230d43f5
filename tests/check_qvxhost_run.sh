#!/usr/bin/env bash
# "qvxhost run" end to end: pictures through calls, extra pictures by file name,
# the byte-string format, the classes, .cube tables, PNG and BMP files, and the
# one-line errors with a non-zero exit.
# Usage: check_qvxhost_run.sh QVXHOST [--no-png]; with --no-png (a build without
# libpng), a PNG is written uncompressed and reading one fails with its one-line error.
set -u
qvxhost=$1
png=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A 4 x 2 24-bit bottom-up BMP; every channel is a multiple of 17, so colours lie on
# the lookup-table lattice and tables map them exactly.
#   top row:    FF0000 00FF00 0000FF FFFFFF
#   bottom row: 000000 888888 113355 EEDDCC
header='424d4e000000000000003600000028000000040000000200000001001800000000001800000000000000000000000000000000000000'
pixels='000000888888553311ccddee0000ff00ff00ff0000ffffff'
printf "$(echo "$header$pixels" | sed 's/../\\x&/g')" > in.bmp

# The same picture as a QuickDraw picture (version 2, one 32-bit DirectBitsRect),
# read through the plugin's own BuildPictureWithPicHandleDataQVX.
pict='00000000000000020004001102ff0c00ffffffff0000000000000000000000000000000000000000'
pict=$pict'009a000000ff80100000000000020004000000010000000000480000004800000010002000030008'
pict=$pict'00000000000000000000000000000000000200040000000000020004000000ff00000000ff000000'
pict=$pict'00ff00ffffff00000000008888880011335500eeddcc00ff'
printf "$(echo "$pict" | sed 's/../\\x&/g')" > in.pict

# The stored pixels of a 24-bit file with a 54-byte header, as hex.
stored() { od -An -v -tx1 -j54 "$1" | tr -d ' \n'; }

# expect_pixels NAME HEX ARGS...: runs qvxhost run ARGS -o NAME and compares.
expect_pixels() {
  local name=$1 want=$2
  shift 2
  "$qvxhost" run "$@" -o "$name" > /dev/null
  local status=$?
  if [ $status -ne 0 ]; then fail "$* exited $status"; return; fi
  [ "$(stored "$name")" = "$want" ] || fail "$*: pixels $(stored "$name"), want $want"
}

# expect_error LINE ARGS...: exit 1 and exactly that one line on standard error.
expect_error() {
  local want=$1
  shift
  "$qvxhost" run "$@" > out.txt 2> err.txt
  local status=$?
  tr -d '\r' < err.txt > err.tmp && mv err.tmp err.txt  # Windows ends lines with CR LF
  [ $status -eq 1 ] || fail "$*: exit $status, want 1"
  [ "$(cat err.txt)" = "qvxhost: $want" ] || fail "$*: said '$(cat err.txt)', want 'qvxhost: $want'"
}

swapped='000000888888113355eeddccff000000ff000000ffffffff'

expect_pixels copy.bmp "$pixels" in.bmp
expect_pixels frompict.bmp "$pixels" in.pict
expect_pixels turnedpict.bmp 'ffffffff000000ff000000ffccddee553311888888000000' in.pict Rotate180QVX
expect_pixels blendpict.bmp "$pixels" in.bmp 'BlendQVX(in.pict, 0.5, in.bmp, 0.5)'
expect_pixels turned.bmp 'ffffffff000000ff000000ffccddee553311888888000000' in.bmp Rotate180QVX
expect_pixels inverted.bmp 'ffffff777777aaccee332211ffff00ff00ff00ffff000000' in.bmp 'InvertQVX(0, 0, 4, 2)'
# Extra pictures by file name: each channel taken from the untouched picture.
expect_pixels combined.bmp "$pixels" turned.bmp 'CombinePicturesQVX(in.bmp, in.bmp, in.bmp)'
expect_pixels twice.bmp "$pixels" in.bmp 'RotateQVX(180, &h000000)' 'RotateQVX(180.0, &h000000)'

# Values a call answers are printed; the picture goes on.
out=$("$qvxhost" run in.bmp 'CountColorQVX(&hFF0000)' 'InvertQVX(0,0,4,2)' 'CountColorQVX(&h00FFFF)' | tr -d '\r')
[ "$out" = "$(printf 'CountColorQVX(&hFF0000) = 1\nCountColorQVX(&h00FFFF) = 1')" ] || fail "printed values: $out"

# The byte-string format to a file and back through a global method.
"$qvxhost" run in.bmp 'PicturetoBinaryStringQVX(current) > in.ppic' || fail "writing in.ppic"
[ "$(head -c 4 in.ppic)" = PPIC ] || fail "in.ppic does not start with PPIC"
expect_pixels fromppic.bmp "$pixels" 'BinaryStringtoPictureQVX(in.ppic)'
expect_pixels fromppic2.bmp "$pixels" in.bmp Rotate90QVX 'BinaryStringtoPictureQVX(in.ppic)'

# Files: 32-bit top-down BMP and PNG, read back.
"$qvxhost" run --bmp32 --top-down in.bmp -o top32.bmp || fail "writing top32.bmp"
[ "$(od -An -tx1 -j22 -N4 top32.bmp | tr -d ' ')" = feffffff ] || fail "top32.bmp is not top-down"
[ "$(od -An -tu2 -j28 -N2 top32.bmp | tr -d ' ')" = 32 ] || fail "top32.bmp is not 32-bit"
expect_pixels from32.bmp "$pixels" top32.bmp
if [ "$png" = --no-png ]; then
  "$qvxhost" run in.bmp -o in.png || fail "writing in.png without libpng"
  [ "$(head -c 4 in.png | tail -c 3)" = PNG ] || fail "in.png is no PNG"
  expect_error 'cannot read in.png: this build reads no PNG (use BMP)' in.png
elif "$qvxhost" run in.bmp -o in.png; then
  [ "$(head -c 4 in.png | tail -c 3)" = PNG ] || fail "in.png is no PNG"
  expect_pixels frompng.bmp "$pixels" in.png
else
  fail "writing in.png"
fi

# Classes: settings, the run, the destination taken as the new picture.
out=$("$qvxhost" run in.bmp 'PictureMinMaxQVX FindAll(current)' | tr -d '\r')
for line in 'PictureMinMaxQVX.SumMax = 765' 'PictureMinMaxQVX.SumMaxX = 3' 'PictureMinMaxQVX.BlueMaxX = 2'; do
  printf '%s\n' "$out" | grep -qx "$line" || fail "min/max: no '$line' in: $out"
done
"$qvxhost" run in.bmp 'PictureSepiaQVX SepiaRed=40 SepiaBlue=-20 FactorRed=0.5' -o sepia.bmp ||
  fail "sepia with settings"
[ "$(stored sepia.bmp)" != "$pixels" ] || fail "sepia changed nothing"

# .cube tables written through the lookup-table class's Table setter.
cube() {  # cube SIZE EXPRESSION: awk prints red, green, blue out from r, g, b in
  awk -v n="$1" "BEGIN { print \"LUT_3D_SIZE \" n; for (b = 0; b < n; b++) for (g = 0; g < n; g++)
    for (r = 0; r < n; r++) { r1 = r / (n - 1); g1 = g / (n - 1); b1 = b / (n - 1); print $2 } }"
}
cube 2 'r1, g1, b1' > identity2.cube
cube 9 'r1, g1, b1' > identity9.cube
cube 2 'b1, g1, r1' > swap2.cube
cube 5 'b1, g1, r1' > swap5.cube
cube 2 '1 - r1, 1 - g1, 1 - b1' > invert2.cube
expect_pixels lut_identity2.bmp "$pixels" in.bmp 'PictureLut3DQVX Table=identity2.cube'
expect_pixels lut_identity9.bmp "$pixels" in.bmp 'PictureLut3DQVX Table=identity9.cube'
expect_pixels lut_swap2.bmp "$swapped" in.bmp 'PictureLut3DQVX Table=swap2.cube'
expect_pixels lut_swap5.bmp "$swapped" in.bmp 'PictureLut3DQVX Table=swap5.cube Run'
expect_pixels lut_invert2.bmp "$(stored inverted.bmp)" in.bmp 'PictureLut3DQVX Table=invert2.cube'

# Errors: one line, exit 1.
"$qvxhost" run in.bmp Rotate90QVX -o upright.bmp || fail "writing upright.bmp"
expect_error 'unknown method NoSuchQVX' in.bmp 'NoSuchQVX(1)'
expect_error 'RotateQVX takes 2 argument(s), not 1' in.bmp 'RotateQVX(30)'
expect_error "RotateQVX: argument 2 (background as color) needs a colour such as &hFF8000, not 'white'" \
  in.bmp 'RotateQVX(30, white)'
expect_error "InvertQVX: argument 1 (left as integer) needs an integer, not '1.5'" in.bmp 'InvertQVX(1.5,0,1,1)'
head -c 60 in.pict > short.pict
expect_error 'no picture could be made of short.pict' short.pict
expect_error 'cannot read missing.bmp' missing.bmp
expect_error 'cannot read missing.bmp' in.bmp 'BlendQVX(missing.bmp, 0.5, in.bmp, 0.5)'
head -c 60 in.bmp > short.bmp
expect_error 'malformed BMP: pixel data runs past the end of the file (short.bmp)' short.bmp
echo 'not a picture' > junk.ppic
expect_error 'BinaryStringtoPictureQVX(junk.ppic) failed (returned Nil)' 'BinaryStringtoPictureQVX(junk.ppic)'
expect_error 'CombinePicturesQVX(in.bmp, in.bmp, copy.bmp) failed (returned false)' \
  upright.bmp 'CombinePicturesQVX(in.bmp, in.bmp, copy.bmp)'
printf 'LUT_3D_SIZE 2\n0 0 0\n' > short.cube
expect_error 'malformed .cube file, line 2: 1 points where LUT_3D_SIZE gives 8 (short.cube)' \
  in.bmp 'PictureLut3DQVX Table=short.cube'
expect_error 'PictureSepiaQVX has no property or method Sepia' in.bmp 'PictureSepiaQVX Sepia=3'
expect_error "PictureSepiaQVX.SepiaRed: the value assigned (SepiaRed as Integer) needs an integer, not '4.5'" \
  in.bmp 'PictureSepiaQVX SepiaRed=4.5'
expect_error "ChangeContrastQVX: argument 1 (x as double) needs a number, not 'nan'" in.bmp 'ChangeContrastQVX(nan)'
expect_error 'PictureConvolutionQVX.Run takes 1 argument(s), not 2' in.bmp 'PictureConvolutionQVX Run(1, 2)'
expect_error 'PictureLut3DQVX.Run failed (returned false)' in.bmp 'PictureLut3DQVX DestinationPicture=upright.bmp'

# A large picture (2048 x 2048, black) shows its progress through the steps on a
# terminal (script gives one), and nothing on standard error otherwise.
if [ "$png" != --no-png ]; then
  le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
  { printf 'BM'; printf "$(le32 $((54 + 12582912)))$(le32 0)$(le32 54)$(le32 40)$(le32 2048)$(le32 2048)"
    printf '\x01\x00\x18\x00'; printf "$(le32 0)$(le32 12582912)$(le32 0)$(le32 0)$(le32 0)$(le32 0)"
    head -c 12582912 /dev/zero; } > big.bmp
  "$qvxhost" run big.bmp Rotate180QVX 'CountColorQVX(&h000000)' > big.txt 2> big.err || fail "big picture: $(cat big.err)"
  [ "$(tr -d '\r' < big.txt)" = 'CountColorQVX(&h000000) = 4194304' ] || fail "big picture: $(cat big.txt)"
  [ -s big.err ] && fail "progress shown where standard error is no terminal: $(head -c 200 big.err)"
  if command -v script > /dev/null; then
    script -qec "$(printf '%q ' "$qvxhost") run big.bmp Rotate180QVX 'CountColorQVX(&h000000)' 2>&1 >/dev/null" \
      /dev/null > big.tty < /dev/null
    grep -q '\[#*-*\] 1/2 CountColorQVX' big.tty || fail "no progress on a terminal: $(head -c 200 big.tty)"
  fi
fi

[ $failures -eq 0 ] && echo "all qvxhost run checks passed"
[ $failures -eq 0 ]
