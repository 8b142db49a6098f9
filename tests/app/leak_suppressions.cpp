// Fontconfig keeps its caches until the process ends, which the leak checker reports after
// every test program that draws text; the leaks are the library's, not ours.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
