// The player's preferences on disk: one JSON object in "$XDG_CONFIG_HOME/ombrel/preferences.json"
// (~/.config when the variable is unset or not absolute), read once when the store is made and
// written whole, crash-safely, at every change. Keys this app does not know are kept.
//
// A file that doesn't parse, or is too large to read, is set aside beside it under a
// ".damaged-" name and the defaults stand; a link, or anything but a regular file of this
// user, is left where it is and not read. Either is logged once. A write that fails is logged,
// and the value holds for the rest of the run. Main thread only.
#pragma once

#include <filesystem>
#include <memory>

#include "core/preference_store.h"
#include "platform/atomic_write.h"

namespace ombrel {

class PreferenceFile final : public PreferenceStore {
 public:
  // Far above what the app keeps; a larger file is not read.
  static constexpr std::uint64_t maxBytes = 1024 * 1024;

  explicit PreferenceFile(std::filesystem::path file, AtomicWrite::Options writing = {});

  // "<config home>/ombrel/preferences.json".
  static std::filesystem::path standardFile();

  std::optional<nlohmann::json> object(const std::string& key) const override;
  void set(const std::optional<nlohmann::json>& value, const std::string& key) override;

  const std::filesystem::path& file() const { return file_; }
  const nlohmann::json& values() const { return values_; }

 private:
  void load();
  void setAside(const char* reason);
  void save() const;

  std::filesystem::path file_;
  AtomicWrite::Options writing_;
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace ombrel
