// QuickDraw pictures imported through QuickTime for Windows. QuickTime is found and
// loaded on the first call that needs it and reached only through its exported
// dispatcher, which routes a 32-bit selector to one of its routines; until it is
// loaded, calls go to a fallback that reports a failure status.
#pragma once

#include <cstdint>

#include "interface/records.h"

constexpr const char* kQuickTimeLibraryName = "QuickTime.qts";
// The fallback's status, -2095 in the low 16 bits of its result.
constexpr int32_t kQuickTimeFallbackStatus = -2095;
// (picture bytes, address of a handle variable, byte count) -> 16-bit status, 0 on success
constexpr uint32_t kQuickTimeHandleFromBytes = 0x15005D;
// (handle) -> global handle of a packed bitmap rendering the picture, or 0
constexpr uint32_t kQuickTimeBitmapFromHandle = 0x17000F;

using QuickTimeDispatcher = int32_t (*)(uint32_t selector, ...);

struct QuickTimeState {
    const char* libraryName = kQuickTimeLibraryName;
    void* (*find)(const char* name) = nullptr;  // null: FindQuickTimeLibrary
    void* library = nullptr;
    bool loaderPending = true;
    QuickTimeDispatcher dispatcher;
    void* callComponentFunctionWithStorage;
    void* callComponent;
    QuickTimeState();
};

// Finds the library unless one is held, then resolves its three exports in turn;
// only when all are found does the dispatcher replace the fallback.
void RunQuickTimeLoader(QuickTimeState& state);

// A QuickTime routine by selector, with its own arguments passed on unchanged.
template <typename... Args>
int32_t CallQuickTime(QuickTimeState& state, uint32_t selector, Args... args) {
    if (state.loaderPending) RunQuickTimeLoader(state);
    return state.dispatcher(selector, args...);
}

// The plugin's one QuickTime state, kept for the life of the library.
QuickTimeState& PluginQuickTime();

HostPicture BuildPictureWithPicHandleDataQVX(HostString data);
HostPicture BuildPictureWithGWorldHandleQVX(int32_t handle, uint32_t byPassOwnership);
