#include "transforms/free_rotation.h"

#include <cmath>

#include "pixels/clone.h"
#include "pixels/picture_lock.h"
#include "transforms/free_rotation_kernels.h"
#include "transforms/turns.h"

namespace {

// The rotation's pictures as new host pictures, each locked in memory order until
// given back or, for the result, handed to the caller.
class HostRotationPictures final : public RotationPictures {
public:
    int32_t make(int32_t width, int32_t height, PixelView& view) override {
        if (count_ == kMost || !pictures_[count_].make(width, height, RowOrder::MemoryOrder)) return -1;
        view = pictures_[count_].view();
        return count_++;
    }

    void discard(int32_t picture) override { pictures_[picture].discard(); }

    // The last picture made, unlocked and no longer held here.
    HostPicture takeResult() { return pictures_[count_ - 1].release(); }

private:
    static constexpr int32_t kMost = 4;  // the turned copy and the three shear stages
    NewPicture pictures_[kMost];
    int32_t count_ = 0;
};

}  // namespace

double NormalisedAngle(double angle) {
    // The remainder is exact, and equals repeated subtraction of 360 where that
    // would finish; adding 360 to a tiny negative rest rounds to 360.0.
    double a = std::fmod(angle, 360.0);
    // fmod keeps the sign of its first argument: -90 stays -90 and becomes 270 here, while 450 is
    // already 90.
    if (a < 0) a += 360.0;
    return a;
}

HostPicture RotateQVX(HostPicture picture, double angle, HostColor background) {
    if (!std::isfinite(angle)) return nullptr;
    const double a = NormalisedAngle(angle);
    if (a == 0) return CloneQVX(picture);
    if (a == 90) return Rotate90QVX(picture);
    if (a == 180) return Rotate180QVX(picture);
    if (a == 270) return Rotate270QVX(picture);

    PictureLock source;
    if (!source.lock(picture, RowOrder::MemoryOrder, OtherDepths::Copy)) return nullptr;
    HostRotationPictures pictures;
    if (!RotatePixels(source.view(), a, background, pictures)) return nullptr;
    return pictures.takeResult();
}
