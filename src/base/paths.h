// The data root, its plain folders (logs, tmp) and the checked joins of names under it.
// Folder paths carry no trailing separator; every getter is path arithmetic only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace ombrel::Paths {

// The data root: OMBREL_DATA_ROOT when set and not empty, otherwise the product's folder
// in the user's data home. Worked out once per process, on first use.
std::filesystem::path dataRoot();

// Works the data root out from the environment. Stops the process with a message on
// standard error when OMBREL_DATA_ROOT is set to a path that does not begin with "/", or
// to one that comes down to the file system's root itself ("/", "/tmp/.."). Under a test
// program (OMBREL_TEST_SCRATCH names its scratch folder) a default data root outside that
// folder aborts the process with a message on standard error.
std::filesystem::path resolveDataRoot();

// For tests only: forgets the worked-out data root, so the next dataRoot() reads the
// environment again, and runs every forgetter.
void resetDataRootForTesting();

// Runs `forget` each time the worked-out data root is forgotten (only tests forget it), so
// a process-wide cache of what lies under the data root never outlives the root it was made
// over.
void forgetWithTheDataRoot(std::function<void()> forget);

// One path component that stays where it is joined: not empty, ".", "..", and free of "/"
// and NUL.
constexpr bool isComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// A name of the app's own, written in the code as a literal. It is checked when the code is
// compiled, so the general forms that take one can't fail.
class FixedName {
 public:
  template <std::size_t N>
  consteval FixedName(const char (&name)[N]) : text_(name, N - 1) {
    // Reaching the throw while compiling makes the build fail.
    if (!isComponent(text_)) throw "not one path component";
  }
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// Lexically standardised, without a trailing separator (except for "/" itself).
std::filesystem::path standardised(const std::filesystem::path& path);

// The data root followed by one of the app's own folder or file names.
std::filesystem::path folder(FixedName name);
std::filesystem::path file(FixedName name);
// The data root, then `folder`, then `name`. The name may come from outside data, so one
// that is not a single component (see isComponent) gives nullopt rather than a path that
// points elsewhere.
std::optional<std::filesystem::path> item(std::string_view name, FixedName folder);

std::filesystem::path logs();
std::filesystem::path sessionLogs();
std::filesystem::path tmp();

}  // namespace ombrel::Paths
