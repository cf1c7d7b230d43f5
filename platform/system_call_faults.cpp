#include "platform/system_call_faults.h"

#include "platform/os.h"

namespace os {
namespace {

// The number of the call still to fail, counted down as such calls are made; 0: none.
int gFailCallAt = 0;

}  // namespace

bool InjectedFailure() { return gFailCallAt > 0 && --gFailCallAt == 0; }

void failSystemCallAt(int n) { gFailCallAt = n; }

}  // namespace os
