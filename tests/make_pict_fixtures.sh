#!/bin/sh
# make_pict_fixtures.sh DIR
# QuickDraw pictures written by encoders no one here wrote, for the decoder's
# tests: small pictures drawn here (as plain PPM), turned into PICT files by
# netpbm's ppmtopict, ImageMagick and GraphicsMagick, and each file decoded again
# by ImageMagick (NAME.expected.ppm) for the tests to compare with. DIR/list.txt
# names each file with the source it was made from. Run at build time, on the
# machine that builds, so the tests (under Wine or in an emulated PC too) need
# none of these programs.
set -eu
dir=$1
magick=/usr/bin/convert
for tool in ppmtopict gm djpeg python3 "$magick"; do
  command -v "$tool" >/dev/null || { echo "make_pict_fixtures.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$dir"
cd "$dir"

# A photo-like picture: smooth ramps in every channel, and a sharp edge.
awk 'BEGIN { w = 37; h = 21; print "P3"; print w, h; print 255
  for (y = 0; y < h; y++) for (x = 0; x < w; x++) {
    r = int(x * 255 / (w - 1)); g = int(y * 255 / (h - 1)); b = (x > 20) ? 230 : int((x + y) * 4)
    print r, g, b } }' > photo.ppm
# Six colours in blocks, with runs long enough to be packed.
awk 'BEGIN { w = 30; h = 13; print "P3"; print w, h; print 255
  split("255 0 0,0 128 0,0 0 255,255 255 255,0 0 0,250 200 10", c, ",")
  for (y = 0; y < h; y++) for (x = 0; x < w; x++) print c[1 + (int(x / 5) + int(y / 4)) % 6] }' > few.ppm
# Two colours, for a 1-bit picture.
awk 'BEGIN { w = 23; h = 9; print "P3"; print w, h; print 255
  for (y = 0; y < h; y++) for (x = 0; x < w; x++) print ((x + y) % 3 == 0 || x > 15) ? "0 0 0" : "255 255 255" }' > two.ppm

: > list.txt
make() {  # NAME SOURCE COMMAND...
  name=$1 source=$2
  shift 2
  "$@"
  "$magick" "$name.pict" -compress none ppm:"$name.expected.ppm"
  echo "$name $source" >> list.txt
}
make netpbm_few few sh -c 'ppmtopict few.ppm > netpbm_few.pict 2>/dev/null'
make netpbm_photo photo sh -c 'pnmquant 200 photo.ppm 2>/dev/null | ppmtopict > netpbm_photo.pict 2>/dev/null'
make imagemagick_direct photo "$magick" photo.ppm imagemagick_direct.pict
make imagemagick_palette few "$magick" few.ppm -type Palette imagemagick_palette.pict
make imagemagick_bilevel two "$magick" two.ppm -type Bilevel imagemagick_bilevel.pict
make graphicsmagick_direct photo gm convert photo.ppm graphicsmagick_direct.pict
make graphicsmagick_palette few gm convert few.ppm -type Palette graphicsmagick_palette.pict
# A JPEG image in CompressedQuickTime; beside it djpeg's decoding of the stream it
# holds (from its start of image to its end of image).
make imagemagick_jpeg photo "$magick" photo.ppm -compress JPEG -quality 90 imagemagick_jpeg.pict
python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.index(b"\xff\xd8\xff"); j = d.rindex(b"\xff\xd9") + 2
open(sys.argv[2], "wb").write(d[i:j])' imagemagick_jpeg.pict imagemagick_jpeg.jpg
djpeg -ppm imagemagick_jpeg.jpg > imagemagick_jpeg.djpeg.ppm
"$magick" imagemagick_jpeg.djpeg.ppm -compress none ppm:imagemagick_jpeg.djpeg.ppm
