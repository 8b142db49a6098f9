// The player's preferences on disk: one JSON object in "$XDG_CONFIG_HOME/ombrel/preferences.json"
// (~/.config when the variable is unset or not absolute), read once when the store is made and
// written whole, crash-safely, at every change. Keys this app does not know are kept.
//
// A file that doesn't parse, is too large or can't be read (EACCES, EIO) is set aside beside it
// under a ".damaged-" name and the defaults stand; one that can't even be set aside is never
// written over. A link, or anything but a regular file of this user, is left where it is and
// not read. Either is logged once. Each write re-reads the file under a lock and changes only
// its own key, so another copy of the app writing meanwhile loses nothing; a list changed here
// is merged with the file's, keeping what another copy added to it. A write that fails
// is logged and kept as saveFailure() (the model raises the save-failure issue from it), and
// the value holds for the rest of the run. Main thread only.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <memory>

#include "core/preference_store.h"
#include "platform/atomic_write.h"

namespace ombrel {

class PreferenceFile final : public PreferenceStore {
 public:
  // Far above what the app keeps; a larger file is not read.
  static constexpr std::uint64_t maxBytes = 1024 * 1024;

  // How the file's bytes are read (tests inject a failing read).
  using Reading = std::function<std::optional<std::string>(const std::filesystem::path&,
                                                           std::error_code&)>;

  explicit PreferenceFile(std::filesystem::path file, AtomicWrite::Options writing = {},
                          Reading reading = {});

  // "<config home>/ombrel/preferences.json".
  static std::filesystem::path standardFile();

  std::optional<nlohmann::json> object(const std::string& key) const override;
  void set(const std::optional<nlohmann::json>& value, const std::string& key) override;
  std::exception_ptr saveFailure() const override { return saveFailure_; }
  void saveAgain() override;

  const std::filesystem::path& file() const { return file_; }
  const nlohmann::json& values() const { return values_; }

 private:
  enum class Read { values, missing, damaged, refused };
  Read read(nlohmann::json& into, std::string& reason);
  void load();
  bool setAside(const std::string& reason);
  // Re-reads the file under its lock, puts the keys changed here over what it holds and
  // writes the result.
  void save();

  std::filesystem::path file_;
  AtomicWrite::Options writing_;
  Reading reading_;
  nlohmann::json values_ = nlohmann::json::object();
  // The keys changed in this run, put back over the file's values at a retry.
  std::map<std::string, std::optional<nlohmann::json>> changed_;
  // What the file held when last read or written here: a changed list is merged with the
  // file's against it.
  nlohmann::json disk_ = nlohmann::json::object();
  std::exception_ptr saveFailure_;
  // The file holds what couldn't be read and couldn't be set aside: never written over.
  bool keepsUnread_ = false;
};

}  // namespace ombrel
