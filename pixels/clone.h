// Picture methods that turn any picture into a 32-bit one.
#pragma once

#include "interface/records.h"

// A new 32-bit picture of the same size with the picture drawn into it by the host
// (any kind, any depth); null when the host makes no picture.
HostPicture CloneQVX(HostPicture picture);
// The picture itself, with a reference added, when it is a 32-bit packed bitmap;
// otherwise a 32-bit clone; null when its pixels cannot be reached.
HostPicture BitmapQVX(HostPicture picture);

#include "pixels/locked_picture.h"

// A picture locked for 32-bit pixel access. A packed bitmap of another depth is
// first turned into a 32-bit copy, as BitmapQVX would; the copy is this lock's
// own and is released by unlock(), so the caller's picture is never read beyond
// its rows.
class Locked32Picture {
public:
    Locked32Picture() = default;
    Locked32Picture(const Locked32Picture&) = delete;
    Locked32Picture& operator=(const Locked32Picture&) = delete;
    ~Locked32Picture() { unlock(); }

    bool lock(HostPicture picture, bool topRowFirst);
    void unlock();

    LockedPicture record{};

private:
    HostPicture copy_ = nullptr;
};
