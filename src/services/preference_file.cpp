#include "services/preference_file.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/app_removing.h"
#include "base/json_store.h"
#include "base/log.h"
#include "platform/own_file.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace {
constexpr const char* category = "preferences";
}

PreferenceFile::PreferenceFile(fs::path file, AtomicWrite::Options writing)
    : file_(std::move(file)), writing_(std::move(writing)) {
  writing_.access = AtomicWrite::Access::ownerOnly;
  load();
}

fs::path PreferenceFile::standardFile() {
  fs::path config;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/') {
    config = value;
  } else {
    config = UserFolders::shared()->home() / ".config";
  }
  return config / "ombrel" / "preferences.json";
}

void PreferenceFile::load() {
  std::error_code error;
  const std::optional<std::string> bytes = OwnFile::readText(file_, maxBytes, error);
  if (!bytes) {
    if (error == std::errc::no_such_file_or_directory) return;
    if (error == std::errc::file_too_large) {
      setAside("too large");
      return;
    }
    // A link or a file that isn't ours: not read, and not touched.
    Log::error(category, "unreadable", {{"path", file_}, {"error", error.message()}});
    return;
  }
  try {
    std::vector<std::string> repeated;
    nlohmann::json document = JSONStore::defaultDecoder(*bytes, repeated);
    if (!document.is_object()) {
      setAside("not an object");
      return;
    }
    if (!repeated.empty())
      Log::info(category, "repeated-keys", {{"path", file_}, {"count", repeated.size()}});
    values_ = std::move(document);
  } catch (const std::exception& damage) {
    setAside(damage.what());
  }
}

void PreferenceFile::setAside(const char* reason) {
  fs::path aside = file_;
  aside += ".damaged-" + JSONStore::localStamp(std::chrono::system_clock::now());
  std::error_code error;
  fs::rename(file_, aside, error);
  Log::error(category, "damaged",
             {{"path", file_},
              {"reason", reason},
              {"keptAs", error ? Log::Value() : Log::Value(aside)},
              {"error", error ? Log::Value(error.message()) : Log::Value()}});
}

std::optional<nlohmann::json> PreferenceFile::object(const std::string& key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

void PreferenceFile::set(const std::optional<nlohmann::json>& value, const std::string& key) {
  if (value) {
    values_[key] = *value;
  } else {
    values_.erase(key);
  }
  save();
}

void PreferenceFile::save() const {
  // The file went to the Trash with the app; writing it back would undo that.
  if (AppRemoving::underway()) return;
  try {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    if (error) throw fs::filesystem_error("can't make the folder", file_.parent_path(), error);
    AtomicWrite::write(file_, JSONStore::defaultEncoder(values_), writing_);
  } catch (const std::exception& failure) {
    Log::error(category, "save-failed", {{"path", file_}, {"error", failure}});
  }
}

}  // namespace ombrel
