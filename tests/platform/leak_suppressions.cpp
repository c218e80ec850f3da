// Fontconfig keeps a few bytes of its parsed configuration where LeakSanitizer cannot see them
// (Debian 12's fontconfig 2.14, while it reads its XML files on first use). They are allocated
// once per process, inside the library, and are not this program's to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
