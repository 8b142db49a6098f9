// The player settings store kept in community/player-settings.json: per game the suggestion
// lines the player declined and the last set of suggested settings used, with the values to
// put back on undo. Read leniently (a damaged game entry costs only itself); every change
// writes the whole file atomically with sorted keys. Main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ports/player_settings.h"

namespace ombrel {

class FilePlayerSettingsStore final : public PlayerSettingsStore {
 public:
  struct File {
    std::int64_t schema = 1;
    std::map<std::string, std::vector<std::string>> hidden{};
    std::map<std::string, Applied> applied{};
    bool operator==(const File&) const = default;

    // Never throws: what doesn't read is left out.
    static File fromJSON(const nlohmann::json& document);
    nlohmann::json toJSON() const;
  };

  // None keeps everything in memory.
  explicit FilePlayerSettingsStore(std::optional<std::filesystem::path> cacheFile);

  std::optional<Applied> applied(const std::string& gameID) const override;
  void remember(const Applied& applied, const std::string& gameID) override;
  void forgetApplied(const std::string& gameID) override;
  std::vector<std::string> hiddenLines(const std::string& gameID) const override;
  void hide(const std::string& gameID, const std::vector<std::string>& lines) override;
  bool unhide(const std::string& gameID) override;
  bool hasNothingApplied() const override { return file_.applied.empty(); }

  const File& file() const { return file_; }
  void setFile(File file) { file_ = std::move(file); }

 private:
  void write() const;

  std::optional<std::filesystem::path> cacheFile_{};
  File file_{};
};

}  // namespace ombrel
