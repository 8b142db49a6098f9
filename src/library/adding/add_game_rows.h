// The rows the add-game sheet shows: a game another app installed that can be brought over,
// the games found in a chosen folder, and one program that could start a game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/hashing.h"
#include "core/store.h"

namespace ombrel {

struct ImportCandidateItem {
  std::string id{};
  std::string title{};
  // The Wine application it comes from.
  std::string app = "CrossOver";
  std::string bottle{};
  std::optional<std::int64_t> size{};
  bool sameVolume = false;
  std::optional<Store> store{};
  std::optional<std::string> note{};
  std::optional<std::string> foundIn{};
  // The library already holds the game.
  bool inOmbrel = false;
  // The game lies on another volume than its bottle would, so a copy moves every byte.
  bool otherVolume = false;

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

template <>
struct std::hash<ombrel::ImportCandidateItem> {
  std::size_t operator()(const ombrel::ImportCandidateItem& item) const noexcept {
    return ombrel::hashing::all(item.id, item.title, item.app, item.bottle, item.size,
                                item.sameVolume, item.store, item.note, item.foundIn, item.inOmbrel,
                                item.otherVolume);
  }
};

template <>
struct std::hash<ombrel::ImportFolderItems> {
  std::size_t operator()(const ombrel::ImportFolderItems& items) const noexcept {
    return ombrel::hashing::all(items.games, items.partial);
  }
};

template <>
struct std::hash<ombrel::ProgramCandidate> {
  std::size_t operator()(const ombrel::ProgramCandidate& program) const noexcept {
    // Paths hash as they compare: part by part.
    return ombrel::hashing::all(std::filesystem::hash_value(program.url), program.size,
                                program.score, program.warning, program.hidden);
  }
};
