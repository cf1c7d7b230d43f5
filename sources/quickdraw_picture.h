// QuickDraw pictures (the PICT format) read from bytes: versions 1 and 2 and
// extended version 2, with or without the 512-byte header of picture files.
// Host-free: the data is a pointer and a length, and nothing is read past them.
//
// ReadPicture checks a whole picture before anything is drawn: every opcode's data
// must lie inside the bytes (each length is checked in 64-bit arithmetic), every
// opcode must have a defined length, and the picture must end with OpEndPic.
// DrawPicture then renders it over white, as QuickDraw itself does.
//
// Drawn: the bit images (BitsRect, BitsRgn, PackBitsRect, PackBitsRgn at 1, 2, 4
// and 8 bits with their colour tables, old-style bitmaps in the foreground and
// background colours; DirectBitsRect and DirectBitsRgn at 16 bits, pack types 1
// and 3, and at 32 bits, pack types 1 to 4 with three or four components), their
// source rectangles scaled to their destinations (nearest pixel), within the clip
// and their mask regions; pixel maps in srcCopy, old-style bitmaps in the eight
// source modes. The drawing opcodes through the canvas layer (quickdraw_canvas.h):
// rectangles, rounded rectangles, ovals, arcs, polygons and regions in their
// frame, paint, erase, invert and fill forms and the "same" forms, lines, with the
// pen's size, pattern and mode, the fill and background patterns (a pixel
// pattern by its old-style pattern), the foreground and background colours.
// CompressedQuickTime images in JPEG through libjpeg-turbo (jpeg_decode.h).
// Read and passed over: everything else, text and Origin included; a region or
// polygon record that is not well formed makes the picture malformed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sources/quickdraw_canvas.h"

namespace quickdraw {

// The largest picture the host builds from a packed bitmap: 32-bit pixels and the
// 40-byte header in no more than 2^30 bytes.
constexpr uint64_t kMaxPicturePixels = ((uint64_t{1} << 30) - 40) / 4;

// The bytes of a file's header, which callers may or may not leave in front.
constexpr size_t kFileHeaderBytes = 512;

struct PictureInfo {
    size_t start = 0;  // where the picture's size word is: 0, or after a file's header
    int version = 0;   // 1 or 2
    Rect frame;        // the coordinates of the pixels the picture is drawn into
    int32_t width() const { return frame.right - frame.left; }
    int32_t height() const { return frame.bottom - frame.top; }
};

// True when data holds a complete picture whose frame is not empty and has no
// more than kMaxPicturePixels pixels; info then says where and how to draw it.
bool ReadPicture(const uint8_t* data, size_t size, PictureInfo& info);

// Draws a picture that ReadPicture accepted into pixels, frame.width() x
// frame.height() words 0x00RRGGBB, top row first and rowWords apart. False when
// the picture would take more than a bounded amount of work (a few times the
// frame's pixels) to draw, or holds a CompressedQuickTime image that cannot be
// drawn (another codec than JPEG, a matrix that turns or shears, a stream the JPEG
// decoder refuses); the pixels are then partly drawn.
bool DrawPicture(const uint8_t* data, size_t size, const PictureInfo& info, uint32_t* pixels, size_t rowWords);

}  // namespace quickdraw
