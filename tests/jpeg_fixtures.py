#!/usr/bin/env python3
"""jpeg_fixtures.py OUTDIR: small JPEG streams written by libjpeg-turbo's cjpeg from
pictures drawn here, each beside djpeg's decoding of it (NAME.jpg, NAME.pnm: PPM, or
PGM for grey), for tests/jpeg_test.cpp. Made on the build machine, since the tests may
run where neither program is installed."""
import os
import subprocess
import sys

# name: (width, height, grey input, cjpeg's options)
FIXTURES = {
    "baseline_420_17x13": (17, 13, False, ["-quality", "85"]),
    "baseline_444_16x16": (16, 16, False, ["-sample", "1x1"]),
    "baseline_422_33x7": (33, 7, False, ["-sample", "2x1"]),
    "baseline_440_9x31": (9, 31, False, ["-sample", "1x2"]),
    "baseline_420_1x1": (1, 1, False, []),
    "baseline_420_64x1": (64, 1, False, ["-quality", "100"]),
    "progressive_420_41x29": (41, 29, False, ["-progressive"]),
    "progressive_444_23x19": (23, 19, False, ["-progressive", "-sample", "1x1"]),
    "grey_15x11": (15, 11, True, []),
    "grey_from_colour_progressive_30x20": (30, 20, False, ["-grayscale", "-progressive"]),
    "rgb_12x10": (12, 10, False, ["-rgb"]),
    "restarts_420_40x24": (40, 24, False, ["-restart", "1B", "-optimize"]),
    "arithmetic_420_19x17": (19, 17, False, ["-arithmetic"]),
    "arithmetic_progressive_21x9": (21, 9, False, ["-arithmetic", "-progressive"]),
    # Full-precision scans (Ah = Al = 0), which a stream may repeat without a warning:
    # the tests repeat the last one past the decoder's scan limit.
    "full_precision_scans_8x8": (8, 8, False, ["-sample", "1x1", "-scans", "SCANS"]),
}
SCANS = "0,1,2: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n"


def picture(width, height):
    """Ramps, a checker and a little noise, so that every coefficient has work."""
    rows = bytearray()
    seed = 12345
    for y in range(height):
        for x in range(width):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) % 24
            checker = 160 if (x // 3 + y // 2) % 2 else 0
            rows += bytes([
                min(255, 255 * x // max(width - 1, 1) + noise // 2),
                min(255, 255 * y // max(height - 1, 1)),
                min(255, 40 + checker + noise),
            ])
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    scans = os.path.join(out, "full_precision.scans")
    with open(scans, "w") as f:
        f.write(SCANS)
    for name, (width, height, grey, options) in FIXTURES.items():
        pixels = picture(width, height)
        if grey:
            pixels = pixels[0::3]
        source = os.path.join(out, name + (".pgm" if grey else ".ppm"))
        with open(source, "wb") as f:
            f.write(b"P%d\n%d %d\n255\n" % (5 if grey else 6, width, height) + bytes(pixels))
        jpeg = os.path.join(out, name + ".jpg")
        options = [scans if o == "SCANS" else o for o in options]
        subprocess.run(["cjpeg", *options, "-outfile", jpeg, source], check=True)
        subprocess.run(["djpeg", "-pnm", "-outfile", os.path.join(out, name + ".pnm"), jpeg], check=True)
        os.remove(source)
    with open(os.path.join(out, "fixtures.txt"), "w") as f:
        f.write("\n".join(FIXTURES) + "\n")


main()
