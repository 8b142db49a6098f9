// A stand-in for a copy of the app that the support's own tests start: it ends the way its
// argument names, as a copy with a fault would.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s use-after-free|overflow|complain\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "use-after-free") == 0) {
    // Through a volatile pointer, so the compiler keeps the read it can't prove wrong.
    int* volatile freed = static_cast<int*>(std::malloc(sizeof(int)));
    std::free(freed);
    return *freed;
  }
  if (std::strcmp(argv[1], "overflow") == 0) {
    volatile int largest = __INT_MAX__;
    return largest + argc;
  }
  if (std::strcmp(argv[1], "complain") == 0) {
    std::fputs("The copy could not go on: its data folder is gone.\n", stderr);
    return 1;
  }
  return 2;
}
