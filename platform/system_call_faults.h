// The count behind os::failSystemCallAt, shared by every call of the platform
// layer that can fail and that tests make fail in turn.
#pragma once

namespace os {

// True for the one call that tests chose to fail (see failSystemCallAt): each
// call counts down to it, and once it has failed nothing fails any more.
bool InjectedFailure();

}  // namespace os
