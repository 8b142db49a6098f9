// Whole-environment backups: before a Windows environment goes away, every user's usual save
// folders, every Steam account's folder and the registry file, one archive per environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "saves/save_backup.h"

namespace ombrel::SaveEnvironments {

inline constexpr std::int64_t bigBytes = 2'000'000'000;

struct Plan {
  std::vector<SaveScan> scans{};
  // One sentence for each folder that isn't backed up because it can't be walked whole.
  std::vector<std::string> uncovered{};
  // Bytes the caller backs up besides (the games' own saves).
  std::int64_t gameBytes = 0;
  std::optional<std::int64_t> free{};
  bool sameDisk = true;

  std::int64_t bytes() const;
  std::int64_t needed() const;
  bool fits() const;
  bool isBig() const;
  bool needsAttention() const;
  bool operator==(const Plan&) const = default;
};

struct PlanInputs {
  std::filesystem::path bottles;
  std::filesystem::path dataRoot;
  std::filesystem::path folder;
  std::int64_t gameBytes = 0;
  // Every location must really lie in this folder; no registry file then.
  std::optional<std::filesystem::path> within{};
  std::optional<BottleID> only{};
  std::int64_t fileLimit = SaveBackup::environmentMaxFiles;
  std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeSpace =
      SaveSpace::available;
};

std::string environmentTitle(const std::string& bottleName);
std::string tooManyFiles(const std::string& label, const std::string& bottleName);
std::string noRoom(const std::string& title, std::int64_t needed, std::int64_t free);

// Reads only; never fails.
Plan plan(const PlanInputs& inputs);
// Never throws: each environment's failure is in the outcome under its key.
SaveBackupOutcome backUp(const Plan& plan, const SaveBackupContext& context,
                         SaveBackupReason reason,
                         const std::optional<std::string>& removedGame = std::nullopt);

}  // namespace ombrel::SaveEnvironments
