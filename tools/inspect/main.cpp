/*
 * Asks the registered readers about one file, highest priority first, and prints the first answer
 * as JSON. Registration runs in static initialisers, so the list is filled before main() sorts a
 * copy of it. The exit status is 0 for an answer, 1 for an unreadable or unknown file and 2 for a
 * missing argument.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "inspect/inspector.h"

namespace ombrel::inspect {

namespace {
// A function-local static is built at first use, so it is ready whichever source file registers
// first.
std::vector<Inspector>& inspectors() {
  static std::vector<Inspector> all;
  return all;
}
}  // namespace

bool registerInspector(Inspector inspector) {
  inspectors().push_back(std::move(inspector));
  return true;
}

}  // namespace ombrel::inspect

int main(int argc, char** argv) {
  using namespace ombrel::inspect;
  if (argc < 2) {
    std::fprintf(stderr, "usage: ombrel-inspect FILE [options]\n");
    return 2;
  }
  std::filesystem::path path = argv[1];
  Options options;
  for (int i = 2; i < argc; ++i) options.flags.emplace_back(argv[i]);

  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    std::fprintf(stderr, "ombrel-inspect: %s can’t be read.\n", path.c_str());
    return 1;
  }
  probe.close();

  auto all = inspectors();
  std::stable_sort(all.begin(), all.end(),
                   [](const Inspector& a, const Inspector& b) { return a.priority > b.priority; });
  for (const Inspector& inspector : all) {
    if (auto result = inspector.read(path, options)) {
      nlohmann::json out = {{"format", inspector.name}, {"file", path.string()}};
      out.update(*result);
      std::cout << out.dump(2) << '\n';
      return 0;
    }
  }
  std::fprintf(stderr, "ombrel-inspect: %s is not in a format the readers know.\n", path.c_str());
  return 1;
}
