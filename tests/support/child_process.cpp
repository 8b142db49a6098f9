/*
 * Entries register themselves in a map during static initialisation; runChildEntry later looks up
 * the name from the first argument and turns the result or exception into an exit status.
 */
#include "support/child_process.h"

#include <cstdio>
#include <exception>
#include <map>

namespace ombrel::testing {

namespace {

constexpr std::string_view kFlag = "--ombrel-child=";

// A static inside the function is built at first use, so registrations from other source files
// find it ready whatever order their statics run in.
std::map<std::string, ChildEntry, std::less<>>& entries() {
  static std::map<std::string, ChildEntry, std::less<>> registered;
  return registered;
}

}  // namespace

bool registerChildEntry(std::string_view name, ChildEntry entry) {
  // A name already registered keeps its first entry.
  entries().emplace(std::string(name), entry);
  return true;
}

std::filesystem::path thisProgram() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::vector<std::string> childArguments(std::string_view name) {
  return {std::string(kFlag) + std::string(name)};
}

std::optional<int> runChildEntry(int argc, char** argv) {
  if (argc < 2 || !std::string_view(argv[1]).starts_with(kFlag)) return std::nullopt;
  const std::string_view name = std::string_view(argv[1]).substr(kFlag.size());
  auto found = entries().find(name);
  if (found == entries().end()) {
    std::fprintf(stderr, "No child process entry is named %.*s.\n", static_cast<int>(name.size()),
                 name.data());
    // 2 tells an unknown name from an entry that threw, which gives 1.
    return 2;
  }
  try {
    return found->second();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

}  // namespace ombrel::testing
