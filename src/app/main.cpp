#include <cstdio>

#include "base/brand.h"

int main() {
  std::printf("%s: the application window is not built yet; the libraries and tests are.\n",
              ombrel::Brand::name);
  return 0;
}
