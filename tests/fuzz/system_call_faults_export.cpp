// The call harness's build of the plugin: the shipped library's code with one more
// export, through which the harness fails the system calls of the library it has
// loaded, since each copy of the platform layer counts for itself.
#include "platform/os.h"

extern "C"
#ifndef _WIN32
    __attribute__((visibility("default")))
#endif
    void QVXFailSystemCallAt(int n) {
    os::failSystemCallAt(n);
}
