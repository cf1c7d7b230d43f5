// Leak detection stops the world with ptrace, which hangs where 32-bit programs run
// under qemu-user; the host's own audit finds leaked host objects instead.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
