// Leak detection stops the world with ptrace, which hangs where 32-bit programs run
// under qemu-user (registered with binfmt_misc by scripts/setup.sh); there the host's
// own audit finds leaked host objects instead. Everywhere else, leaks are reported.
// Called before the runtime is set up, so the check uses raw system calls only and
// is itself not instrumented (its stack would be poisoned in shadow not yet mapped).
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

extern "C" __attribute__((no_sanitize("address", "undefined")))
const char* __asan_default_options() {
  char state[7] = {};
  long fd = syscall(SYS_open, "/proc/sys/fs/binfmt_misc/qemu-i386", O_RDONLY);
  if (fd < 0) return "detect_leaks=1";
  long n = syscall(SYS_read, fd, state, sizeof state);
  syscall(SYS_close, fd);
  bool underQemuUser = n == sizeof state && std::memcmp(state, "enabled", sizeof state) == 0;
  return underQemuUser ? "detect_leaks=0" : "detect_leaks=1";
}
