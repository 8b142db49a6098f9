// The rows the add-game sheet shows: a game another app installed that can be brought over,
// the games found in a chosen folder, and one program that could start a game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"

namespace ombrel {

struct ImportCandidateItem {
  std::string id{};
  std::string title{};
  std::string app{};
  std::string bottle{};
  std::optional<std::int64_t> size{};
  bool sameVolume = false;
  std::optional<Store> store{};
  std::optional<std::string> note{};
  std::optional<std::string> foundIn{};
  // The library already holds the game.
  bool inOmbrel = false;

  bool operator==(const ImportCandidateItem&) const = default;
};

struct ImportFolderItems {
  std::vector<ImportCandidateItem> games{};
  // The look stopped at one of its limits.
  bool partial = false;

  bool operator==(const ImportFolderItems&) const = default;
};

struct ProgramCandidate {
  std::filesystem::path url{};
  std::int64_t size = 0;
  std::int64_t score = 0;
  std::optional<std::string> warning{};
  bool hidden = false;

  bool operator==(const ProgramCandidate&) const = default;
};

}  // namespace ombrel
