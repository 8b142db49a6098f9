#include "base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/brand.h"
#include "platform/user_folders.h"

namespace ombrel::Paths {

namespace fs = std::filesystem;

namespace {

struct DataRootState {
  // Guards root and forgetters.
  std::mutex lock;
  std::optional<fs::path> root;
  std::vector<std::function<void()>> forgetters;
};

// Never destroyed, so the data root stays readable while the process ends.
DataRootState& dataRootState() {
  static auto* state = new DataRootState();
  return *state;
}

void writeToStandardError(const std::string& message) {
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t written = ::write(STDERR_FILENO, message.data() + done, message.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
}

[[noreturn]] void stopForBadRoot(const std::string& value) {
  writeToStandardError("OMBREL_DATA_ROOT must be an absolute path: " + value + "\n");
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

fs::path standardised(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.empty() && normal.filename().empty() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

namespace {

// Test programs keep the user's folders in a scratch folder they name here; a default data
// root outside it is the machine user's real one, which no test may touch.
void stopForRootOutsideScratch(const fs::path& root) {
  const char* scratch = std::getenv("OMBREL_TEST_SCRATCH");
  if (scratch == nullptr || scratch[0] == '\0') return;
  const fs::path relative = root.lexically_relative(standardised(fs::path(scratch)));
  if (!relative.empty() && *relative.begin() != "..") return;
  writeToStandardError("A test worked out the default data root " + root.string() +
                       ", outside the test run's scratch folder " + scratch +
                       ": give the test a data root of its own (OMBREL_DATA_ROOT).\n");
  std::abort();
}

}  // namespace

fs::path resolveDataRoot() {
  const char* value = std::getenv("OMBREL_DATA_ROOT");
  if (value != nullptr && value[0] != '\0') {
    if (value[0] != '/') stopForBadRoot(value);
    fs::path root = standardised(fs::path(value));
    // The app's folders would land straight in the file system's root.
    if (root == root.root_path()) stopForBadRoot(value);
    return root;
  }
  fs::path root = standardised(UserFolders::shared()->dataHome() / Brand::folderName);
  stopForRootOutsideScratch(root);
  return root;
}

fs::path dataRoot() {
  DataRootState& state = dataRootState();
  std::scoped_lock lock(state.lock);
  if (!state.root) state.root = resolveDataRoot();
  return *state.root;
}

void resetDataRootForTesting() {
  DataRootState& state = dataRootState();
  std::vector<std::function<void()>> forgetters;
  {
    std::scoped_lock lock(state.lock);
    state.root.reset();
    forgetters = state.forgetters;
  }
  // Outside the lock: what they drop may work the data root out again as it goes.
  for (const auto& forget : forgetters) forget();
}

void forgetWithTheDataRoot(std::function<void()> forget) {
  DataRootState& state = dataRootState();
  std::scoped_lock lock(state.lock);
  state.forgetters.push_back(std::move(forget));
}

fs::path folder(FixedName name) { return dataRoot() / name.text(); }
fs::path file(FixedName name) { return dataRoot() / name.text(); }
std::optional<fs::path> item(std::string_view name, FixedName folder) {
  if (!isComponent(name)) return std::nullopt;
  return dataRoot() / folder.text() / name;
}

fs::path logs() { return folder("logs"); }
fs::path sessionLogs() { return logs() / "sessions"; }
fs::path tmp() { return folder("tmp"); }

}  // namespace ombrel::Paths
