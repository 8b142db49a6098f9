/*
 * Prepares the surroundings that tests run in and gives them small file helpers. ScratchHome
 * points the user-folder variables into a scratch folder once per process, scratchHomeFaults
 * checks that they still point there, and a googletest listener reports and clears a default data
 * root that a test left behind. Paths from the build go through builtValue, on which builtPath,
 * sourceDir and sharedFixturesDir rest. The process environment is the state they share, so
 * ScratchHome::enter has to run before code that reads those variables.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/brand.h"
#include "base/paths.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so afterwards the pattern holds the real
  // folder name.
  std::string pattern = (fs::temp_directory_path() / "ombrel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("Could not make a temporary folder for a test.");
  }
  // Resolve links (a /tmp that is a link would otherwise make paths compare unequal).
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken rights off the folder, and without the owner's rights its entries could
  // not be listed or removed. Errors go into a code because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // An unset variable leaves previous_ without a value, while one set to an empty string is kept
  // as such, so the destructor can restore either state.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {

// The variables scratchHomeFaults checks. ScratchHome's constructor sets the same six, so a change
// here needs one there too.
constexpr const char* kUserFolderVariables[] = {"HOME",           "XDG_DATA_HOME",
                                                "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                                "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR"};

// Compares the paths as text without touching the disk. Against /a, the path /a/b gives "b" and is
// within; /c gives "../c" and is not; /a itself gives "." and counts as within. An empty result
// means no relative path exists, as between a relative and an absolute one.
bool lexicallyWithin(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

const ScratchHome& ScratchHome::enter() {
  // Static, so it also goes when a test ends the program with exit().
  static ScratchHome scratch;
  return scratch;
}

ScratchHome::ScratchHome() {
  std::error_code error;
  // An inherited folder is taken over when its path is absolute and it exists. The early return
  // then leaves owner_ at 0 and the other variables as the parent set them. Otherwise a new folder
  // is made.
  if (const char* inherited = std::getenv(variable);
      inherited != nullptr && inherited[0] == '/' && fs::is_directory(inherited, error)) {
    path_ = inherited;
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "ombrel-test-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("Could not make the scratch home folder for the tests.");
  }
  path_ = fs::canonical(pattern);
  owner_ = static_cast<int>(::getpid());
  // home() and runtime() are worked out from path_, so path_ has to be set before this point.
  const fs::path homeFolder = home();
  fs::create_directories(homeFolder / ".local/share");
  fs::create_directories(homeFolder / ".local/state");
  fs::create_directories(homeFolder / ".config");
  fs::create_directories(homeFolder / ".cache");
  fs::create_directory(runtime());
  // The mode of a new folder depends on the umask, so it is replaced outright to get exactly the
  // 0700 that scratchHomeFaults expects.
  fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", homeFolder.c_str(), 1);
  setenv("XDG_DATA_HOME", (homeFolder / ".local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (homeFolder / ".local/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (homeFolder / ".config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (homeFolder / ".cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
  // A data root from the shell that started the tests is no test's own.
  unsetenv("OMBREL_DATA_ROOT");
  setenv(variable, path_.c_str(), 1);
}

ScratchHome::~ScratchHome() {
  // A forked child ends with the same statics; only the maker removes the folder.
  if (owner_ == 0 || owner_ != static_cast<int>(::getpid())) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

class DefaultDataRootWatch final : public ::testing::EmptyTestEventListener {
 public:
  explicit DefaultDataRootWatch(fs::path root) : root_(std::move(root)) {}

  // The worked-out data root is the process's; each test works it out again from its own
  // environment, so a test that set one never hands it to the next in the same process.
  void OnTestStart(const ::testing::TestInfo&) override { Paths::resetDataRootForTesting(); }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    Paths::resetDataRootForTesting();
    std::error_code error;
    // symlink_status doesn't follow links, so even a link that leads nowhere counts as something
    // the test left behind.
    if (!fs::exists(fs::symlink_status(root_, error))) return;
    std::fprintf(stderr,
                 "[ WARNING  ] %s.%s wrote the default data root %s; give it a data root of its "
                 "own (support/data_root.h).\n",
                 test.test_suite_name(), test.name(), root_.c_str());
    fs::remove_all(root_, error);
  }

 private:
  fs::path root_;
};

}  // namespace

void warnOfTestsThatWriteTheDefaultDataRoot() {
  // Returns the scratch home already entered, or enters it now. The listener made below belongs to
  // googletest once appended, so it isn't deleted here.
  const ScratchHome& scratch = ScratchHome::enter();
  ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultDataRootWatch(
      scratch.home() / ".local/share" / std::string(Brand::folderName)));
}

std::vector<std::string> scratchHomeFaults() {
  std::vector<std::string> faults;
  const char* scratch = std::getenv(ScratchHome::variable);
  // Without a scratch folder there is nothing to compare the other variables with, so this is the
  // one fault returned.
  if (scratch == nullptr || scratch[0] != '/') {
    faults.push_back(std::string(ScratchHome::variable) + " names no scratch folder");
    return faults;
  }
  for (const char* name : kUserFolderVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr || !lexicallyWithin(value, scratch)) {
      faults.push_back(std::string(name) + " is " + (value ? value : "unset") +
                       ", outside " + scratch);
    }
  }
  struct stat info {};
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  // An unset variable was already reported by the loop. The mask 07777 takes in the set-id and
  // sticky bits too, so a mode of 01700 is a fault.
  if (runtimeFolder != nullptr &&
      (::stat(runtimeFolder, &info) != 0 || !S_ISDIR(info.st_mode) ||
       (info.st_mode & 07777) != 0700 || info.st_uid != ::getuid())) {
    faults.push_back(std::string("XDG_RUNTIME_DIR ") + runtimeFolder +
                     " is not a 0700 folder of this user");
  }
  return faults;
}

namespace {
// The environment wins over the list beside the program, and an empty variable counts as unset.
std::optional<std::string> builtValue(const std::string& name) {
  if (const char* value = std::getenv(name.c_str()); value != nullptr && *value != '\0')
    return std::string(value);
  std::error_code error;
  // The link names the running program, so the list is found from any working directory:
  // bin/some_test reads bin/environment/some_test.env.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  std::ifstream list(program.parent_path() / "environment" /
                     (program.filename().string() + ".env"));
  // The "=" belongs to the prefix so that a longer name with the same beginning doesn't match. The
  // first matching line wins, and its value may contain further "=" signs.
  const std::string prefix = name + "=";
  for (std::string line; std::getline(list, line);)
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return std::nullopt;
}
}  // namespace

fs::path builtPath(const char* name) {
  if (std::optional<std::string> value = builtValue(name)) return *value;
  throw std::runtime_error(std::string(name) + " is not set: run the tests through ctest, or " +
                           "build the test program with CMake so the list beside it exists.");
}

fs::path sourceDir() { return builtPath("OMBREL_TEST_SOURCE_DIR"); }

std::optional<fs::path> sharedFixturesDir() {
  // This checkout is tried before the main one. A checkout at /work/tree leads to
  // /work/shared/fixtures. A missing main checkout is fine, but sourceDir() throws when its own
  // path is unknown.
  std::vector<fs::path> checkouts{sourceDir()};
  if (std::optional<std::string> main = builtValue("OMBREL_TEST_MAIN_CHECKOUT"))
    checkouts.emplace_back(*main);
  for (const auto& checkout : checkouts) {
    fs::path dir = checkout.parent_path() / "shared" / "fixtures";
    std::error_code error;
    if (fs::is_directory(dir, error)) return dir;
  }
  return std::nullopt;
}

void writeFile(const fs::path& path, std::string_view contents) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Binary mode and the explicit size below write the contents byte for byte, zero bytes included;
  // an existing file is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("Could not write a test file.");
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator gives no fixed order, so sorting is what lets tests compare the list
  // directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ombrel::testing
