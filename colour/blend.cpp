/*
 * Locks the pictures, checks them and passes their views to the blend and tint kernels. The target
 * is added first, so view 0 is the one written and the sources follow in the order they were
 * added. The locks are local objects and outlast the kernel call.
 */
#include "colour/blend.h"

#include "colour/blend_kernels.h"
#include "pixels/picture_lock.h"

bool BlendQVX(HostPicture target, HostPicture source, double sourcepercent, HostPicture dest, double destpercent) {
    if (!source || !dest) return false;
    PictureLocks<3> locks(RowOrder::TopRowFirst);
    if (!locks.add(target) || !locks.add(source) || !locks.add(dest)) return false;
    int32_t fs, fd;
    // Runs before any pixel is written, so weights that are refused leave the target as it was.
    if (!BlendFactors(sourcepercent, destpercent, fs, fd)) return false;
    if (!locks.sameSize(1) || !locks.sameSize(2)) return false;
    Blend(locks.view(0), locks.view(1), fs, locks.view(2), fd);
    return true;
}

bool BlendWithMaskQVX(HostPicture target, HostPicture source, HostPicture dest, HostPicture mask) {
    if (!source || !dest || !mask) return false;
    PictureLocks<4> locks(RowOrder::TopRowFirst);
    if (!locks.add(target) || !locks.add(source) || !locks.add(dest) || !locks.add(mask)) return false;
    if (!locks.sameSize(1) || !locks.sameSize(2) || !locks.sameSize(3)) return false;
    BlendWithMask(locks.view(0), locks.view(1), locks.view(2), locks.view(3));
    return true;
}

bool TintPictureQVX(HostPicture target, HostColor greyBase, HostColor sepiaBase) {
    TintWeights weights = TintWeightsOf(greyBase, sepiaBase);
    PictureLocks<1> locks(RowOrder::TopRowFirst);
    if (!locks.add(target)) return false;
    Tint(locks.view(0), weights);
    return true;
}
