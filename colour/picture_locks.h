// Locking for the colour handlers. Their kernels read and write every pixel as a
// 32-bit word, so a picture of any other depth is refused: walking its rows as
// 32-bit words would run past their end.
#pragma once

#include "pixels/locked_picture.h"

// LockPicture, then refuses (and unlocks) a picture that is not 32 bits per pixel.
inline bool LockPicture32(LockedPicture& record, HostPicture picture, bool topRowFirst) {
    if (!LockPicture(record, picture, topRowFirst)) return false;
    if (record.bitsPerPixel == 32) return true;
    UnlockPicture(record);
    return false;
}

// Up to N pictures held locked together, released in the reverse order of locking
// when the holder goes out of scope, on every path.
template <int N>
class PictureLocks {
public:
    PictureLocks() = default;
    PictureLocks(const PictureLocks&) = delete;
    PictureLocks& operator=(const PictureLocks&) = delete;
    ~PictureLocks() {
        while (count_ > 0) UnlockPicture(records_[--count_]);
    }

    // Locks the next picture top row first; false (with nothing more held) on failure.
    bool add(HostPicture picture) {
        static_assert(N > 0, "room for one picture at least");
        if (count_ == N || !LockPicture32(records_[count_], picture, true)) return false;
        ++count_;
        return true;
    }
    const LockedPicture& operator[](int i) const { return records_[i]; }
    PixelView view(int i) const { return ViewOf(records_[i], true); }
    // True when picture i has the width and height of picture 0.
    bool sameSize(int i) const {
        return records_[i].width == records_[0].width && records_[i].height == records_[0].height;
    }

private:
    LockedPicture records_[N];
    int count_ = 0;
};
