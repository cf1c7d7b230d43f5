#include "sources/quicktime.h"

#include "platform/os.h"
#include "plugin/host_services.h"
#include "sources/library_search.h"
#include "sources/quickdraw_import.h"

namespace {

int32_t FallbackDispatcher(uint32_t, ...) { return kQuickTimeFallbackStatus; }

// The high half is ignored: the fallback's -2095 is 0xFFFFF7D1, whose low half 0xF7D1 is not zero
// and so means failure.
bool StatusIsSuccess(int32_t status) { return (status & 0xFFFF) == 0; }

}  // namespace

QuickTimeState::QuickTimeState()
    : dispatcher(FallbackDispatcher),
      callComponentFunctionWithStorage(reinterpret_cast<void*>(FallbackDispatcher)),
      callComponent(reinterpret_cast<void*>(FallbackDispatcher)) {}

void RunQuickTimeLoader(QuickTimeState& state) {
    // A library found before but missing an export is kept, not searched for again.
    if (!state.library) state.library = (state.find ? state.find : FindQuickTimeLibrary)(state.libraryName);
    // This and the returns below leave loaderPending set, so the next CallQuickTime runs the
    // loader again.
    if (!state.library) return;
    void* withStorage = os::findSymbol(state.library, "_CallComponentFunctionWithStorage");
    if (!withStorage) return;
    void* component = os::findSymbol(state.library, "_CallComponent");
    if (!component) return;
    void* dispatcher = os::findSymbol(state.library, "theQuickTimeDispatcher");
    if (!dispatcher) return;
    // Stored only after all three lookups have succeeded, so the state never mixes fallbacks with
    // real exports.
    state.callComponentFunctionWithStorage = withStorage;
    state.callComponent = component;
    state.dispatcher = reinterpret_cast<QuickTimeDispatcher>(dispatcher);
    state.loaderPending = false;
}

QuickTimeState& PluginQuickTime() {
    static QuickTimeState state;
    return state;
}

namespace {

// The packed bitmap QuickTime renders the bytes into, or 0.
int32_t QuickTimeBitmap(QuickTimeState& quickTime, const host::StringBytes& picture) {
    void* handle = nullptr;
    const int32_t status = CallQuickTime(quickTime, kQuickTimeHandleFromBytes, picture.bytes, &handle, picture.length);
    if (!StatusIsSuccess(status) || !handle) return 0;
    return CallQuickTime(quickTime, kQuickTimeBitmapFromHandle, handle);
}

// The same two steps through the plugin's own decoder, whose handle is ours to dispose of.
int32_t OwnBitmap(const host::StringBytes& picture) {
    void* handle = nullptr;
    if (!StatusIsSuccess(QuickDrawHandleFromBytes(picture.bytes, &handle, picture.length)) || !handle) return 0;
    void* bitmap = QuickDrawBitmapFromHandle(handle);
    DisposeQuickDrawHandle(handle);
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(bitmap));
}

}  // namespace

HostPicture BuildPictureWithPicHandleDataQVX(HostString data) {
    const host::StringBytes picture = host::stringBytes(data);
    // QuickTime is looked for at every call until it is found; while it is not,
    // the plugin's own decoder serves.
    QuickTimeState& quickTime = PluginQuickTime();
    if (quickTime.loaderPending) RunQuickTimeLoader(quickTime);
    const int32_t bitmap = quickTime.loaderPending ? OwnBitmap(picture) : QuickTimeBitmap(quickTime, picture);
    if (bitmap == 0) return nullptr;
    // The packed bitmap is the host's from here on, whatever it makes of it.
    return host::buildPictureFromDIB(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(bitmap))));
}

// The handle is widened through uint32_t so that one with its top bit set is not sign-extended
// where pointers have 64 bits. A byPassOwnership of 0x100 reaches the host as 0.
HostPicture BuildPictureWithGWorldHandleQVX(int32_t handle, uint32_t byPassOwnership) {
    if (handle == 0) return nullptr;
    // Only the low byte of a boolean counts; it is passed on as that byte.
    return host::buildPictureFromGWorld(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle))),
                                        static_cast<uint8_t>(byPassOwnership & 0xFF));
}
