#include "transforms/free_rotation.h"

#include <cmath>

#include "pixels/clone.h"
#include "transforms/free_rotation_kernels.h"
#include "transforms/turns.h"

namespace {

// The rotation's pictures as new host pictures, each locked in memory order until
// given back or, for the result, handed to the caller.
class HostRotationPictures final : public RotationPictures {
public:
    int32_t make(int32_t width, int32_t height, PixelView& view) override {
        if (count_ == kMost) return -1;
        LockedPicture& record = records_[count_];
        record = LockedPicture{};
        record.width = width;
        record.height = height;
        if (!NewLockedPicture(record)) return -1;
        view = ViewOf(record, false);
        return count_++;
    }

    void discard(int32_t picture) override { DiscardLockedPicture(records_[picture]); }

    // The last picture made, unlocked and no longer held here.
    HostPicture takeResult() {
        LockedPicture& record = records_[count_ - 1];
        HostPicture made = record.picture;
        UnlockPicture(record);
        return made;
    }

private:
    static constexpr int32_t kMost = 4;  // the turned copy and the three shear stages
    LockedPicture records_[kMost]{};
    int32_t count_ = 0;
};

}  // namespace

double NormalisedAngle(double angle) {
    // The remainder is exact, and equals repeated subtraction of 360 where that
    // would finish; adding 360 to a tiny negative rest rounds to 360.0.
    double a = std::fmod(angle, 360.0);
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

    Locked32Picture source;
    if (!source.lock(picture, false)) return nullptr;
    HostRotationPictures pictures;
    if (!RotatePixels(ViewOf(source.record, false), a, background, pictures)) return nullptr;
    return pictures.takeResult();
}
