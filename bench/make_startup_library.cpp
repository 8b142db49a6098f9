// Writes library.json with the given number of games into a data root, for the start-up and
// at-rest benches. The games are added ones started from a program in the games bottle; with
// --with-files each program exists (an empty stand-in), as a player's installed games do,
// else none of their files exist. The same count always gives the same library.
// Usage: make-startup-library DATA_ROOT [GAMES] [--with-files]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/library_file.h"
#include "library/library_store.h"
#include "startup_library.h"

int main(int argc, char** argv) {
  using namespace ombrel;
  const bool withFiles = argc > 1 && std::string_view(argv[argc - 1]) == "--with-files";
  if (withFiles) --argc;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "Usage: make-startup-library DATA_ROOT [GAMES] [--with-files]\n");
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const int count = argc == 3 ? std::atoi(argv[2]) : 1000;
  if (count < 0) {
    std::fprintf(stderr, "The number of games must not be negative.\n");
    return 64;
  }
  try {
    std::filesystem::create_directories(root);
    LibraryStore store(root / "library.json");
    store.update([count](LibraryFile& file) { bench::fillStartupLibrary(file, count); });
    store.flush();
    if (withFiles) {
      for (const LibraryEntry& entry : store.load().entries) {
        const auto* direct = std::get_if<DirectLaunch>(&entry.launch.value);
        if (direct == nullptr) continue;
        const std::filesystem::path program = direct->exe.url(entry.bottle, root / "bottles");
        std::filesystem::create_directories(program.parent_path());
        std::ofstream(program) << "MZ";
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Could not write the library: %s\n", error.what());
    return 1;
  }
  return 0;
}
