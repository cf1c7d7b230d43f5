// Direct access to the pixels of host pictures. A handler locks each picture it
// touches, works on the rows in place, and unlocks on every path after a
// successful lock.
#pragma once

#include <cstdint>

#include "interface/records.h"

struct LockedPicture {
    uint8_t* firstRow;  // the row the caller visits first
    uint8_t* pixels;    // first row in memory: the bottom row of the picture
    int32_t rowBytes;   // from one row in memory to the next
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    HostPicture picture;  // non-null while the locks are held
    PictureDescription description;
};

static_assert(sizeof(LockedPicture) == 7 * 4 + sizeof(PictureDescription), "LockedPicture is 13 words");

// topRowFirst: firstRow is the top row and rows are walked by subtracting
// rowBytes; otherwise firstRow is the bottom row and rows are walked in memory
// order by adding it.
bool LockPicture(LockedPicture& record, HostPicture picture, bool topRowFirst);
void UnlockPicture(LockedPicture& record);

// record.width and record.height give the size; on success the record holds a new
// 32-bit packed bitmap of exactly that size, locked bottom row first (or, with
// topRowFirst, from the top row down), carrying the reference from the host. A
// picture the host makes of another depth, size or kind is released and the call
// fails: no caller decides on its own what to accept.
bool NewLockedPicture(LockedPicture& record, bool topRowFirst = false);
// Unlocks a picture from NewLockedPicture and releases the host's reference.
void DiscardLockedPicture(LockedPicture& record);
// Copies destination.rowBytes * destination.height bytes in memory order.
void CopyPixels(const LockedPicture& source, const LockedPicture& destination);

// The row stride of a packed bitmap row: width * bitsPerPixel / 8, raised to a
// multiple of four.
int32_t PackedRowBytes(int32_t width, int32_t bitsPerPixel);

#include "pixels/pixel_view.h"

// The view of a locked picture in the order it was locked for: memory order
// (bottom row first) or, with topRowFirst, from the top row down.
inline PixelView ViewOf(const LockedPicture& record, bool topRowFirst) {
    // Negated in unsigned arithmetic: a description with an absurd width can give a
    // stride of INT32_MIN, whose plain negation would be undefined.
    const uint32_t stride = static_cast<uint32_t>(record.rowBytes);
    return PixelView{record.firstRow, static_cast<int32_t>(topRowFirst ? 0u - stride : stride), record.width,
                     record.height};
}
