// Xlib's functions, found at run time in libX11 (loaded once, on first use), so
// that programs load and work on machines without X.
#pragma once

namespace os {

// The address of an Xlib function; null when libX11 or the function is missing.
void* XlibSymbol(const char* name);

// Sets `function` to the Xlib function of that name; false when it is missing.
template <typename Function>
bool FindXlib(Function& function, const char* name) {
    function = reinterpret_cast<Function>(XlibSymbol(name));
    return function != nullptr;
}

}  // namespace os
