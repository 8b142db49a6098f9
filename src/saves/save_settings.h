// The player's choice of how save backups behave, kept in saves.json in the data root, and
// the check of a folder the player picks for backups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ombrel {

struct SaveBackupSettings {
  static constexpr std::int64_t defaultCapBytes = 5'000'000'000;
  static const std::vector<std::int64_t>& capChoices();

  bool automatic = true;
  std::optional<std::string> folder{};
  std::int64_t capBytes = defaultCapBytes;
  int keepAutomatic = 5;

  // Every failure reads as the defaults.
  static SaveBackupSettings load(const std::filesystem::path& file);
  // Throws std::invalid_argument when the document is not a JSON object.
  static SaveBackupSettings fromJSON(const nlohmann::json& json);
  // Atomic; throws std::filesystem::filesystem_error and leaves the old file as it was.
  void save(const std::filesystem::path& file) const;
  std::string encoded() const;

  // The chosen folder when it is an absolute path, else the default beside the data root.
  std::filesystem::path folderURL() const;

  static std::filesystem::path homeFolder();
  // Links resolved for the part that exists; no trailing "/" except for the root.
  static std::string canonicalPath(const std::filesystem::path& folder);
  // The sentence that says why a folder can't hold the backups, or nothing.
  static std::optional<std::string> folderProblem(const std::filesystem::path& folder,
                                                  const std::filesystem::path& dataRoot,
                                                  const std::filesystem::path& home);

  bool operator==(const SaveBackupSettings&) const = default;
};

}  // namespace ombrel
