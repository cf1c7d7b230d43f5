// Offscreen graphics worlds as a host program holds them, and the host's
// REALBuildPictureFromGWorld over them.
#include <set>

#include "host/internal.h"

namespace subhost {
namespace detail {
namespace {

struct GWorld {
    int32_t width, height;
    std::vector<uint32_t> pixels;  // rows from the top
};

std::set<GWorld*>& worlds() {
    static std::set<GWorld*> all;
    return all;
}

GWorld* asWorld(int32_t handle) {
    auto* world = reinterpret_cast<GWorld*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
    return worlds().count(world) ? world : nullptr;
}

}  // namespace

HostPicture pictureFromGWorld(void* handle, int32_t bypassOwnership) {
    GWorld* world = asWorld(static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
    if (!world) return nullptr;  // not a world this host knows
    HostPicture picture = nullptr;
    if (callCount("REALBuildPictureFromGWorld") != faults().failPictureFromGWorldAt) {
        picture = createPicture(world->width, world->height, 32, kPackedBitmap, 0);
        if (picture) setWords(picture, world->pixels);
    }
    // Only the low byte of the flag counts: without the bypass the world is the host's now.
    if ((bypassOwnership & 0xFF) == 0) disposeGWorld(static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
    return picture;
}

void auditGWorlds(std::vector<std::string>& found) {
    for (std::size_t i = 0; i < worlds().size(); ++i) found.push_back("graphics world still alive");
}

void disposeAllGWorlds() {
    for (GWorld* world : worlds()) delete world;
    worlds().clear();
}

}  // namespace detail

using namespace detail;

int32_t makeGWorld(int32_t width, int32_t height, uint32_t color) {
    if (width < 0 || height < 0) return 0;
    auto* world = new GWorld{width, height, std::vector<uint32_t>(static_cast<std::size_t>(width) * height, color)};
    worlds().insert(world);
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(world));
}

bool gWorldAlive(int32_t handle) { return asWorld(handle) != nullptr; }

void disposeGWorld(int32_t handle) {
    if (GWorld* world = asWorld(handle)) {
        worlds().erase(world);
        delete world;
    } else {
        problem("disposeGWorld: not a live graphics world");
    }
}

}  // namespace subhost
