// A Steam or Battle.net game that another Wine app installed and that can be brought over
// into the app's own bottles: where it was found, what it is, and what the sheet shows of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/compat_report.h"
#include "core/identifiers.h"
#include "core/store.h"
#include "library/adding/add_game_rows.h"

namespace ombrel {

struct ImportCandidate {
  struct Source {
    // A CrossOver bottle, by its folder name.
    struct CrossOver {
      std::string bottle;
      bool operator==(const CrossOver&) const = default;
    };
    // The Quarlo launcher's data folder.
    struct Quarlo {
      std::filesystem::path root;
      bool operator==(const Quarlo&) const = default;
    };
    // A prefix found in a folder the player chose.
    struct Folder {
      // The app the player said the folder belongs to.
      std::optional<std::string> app;
      // Where the prefix was found, for display.
      std::vector<std::string> trail;
      std::filesystem::path prefix;
      bool operator==(const Folder&) const = default;
    };

    std::variant<CrossOver, Quarlo, Folder> value;

    static Source crossOver(std::string bottle) { return Source{CrossOver{std::move(bottle)}}; }
    static Source quarlo(std::filesystem::path root) { return Source{Quarlo{std::move(root)}}; }
    static Source folder(std::optional<std::string> app, std::vector<std::string> trail,
                         std::filesystem::path prefix) {
      return Source{Folder{std::move(app), std::move(trail), std::move(prefix)}};
    }

    // "CrossOver", "Quarlo", or for a folder the app, else the first trail name, else the
    // prefix folder's name.
    std::string appName() const;
    // "crossover:<bottle>", "quarlo" or "folder:<prefix path>".
    std::string key() const;
    bool isFolder() const { return std::holds_alternative<Folder>(value); }

    bool operator==(const Source&) const = default;
  };

  struct Kind {
    struct SteamGame {
      std::int64_t appID;
      std::filesystem::path folder;
      // The game's "appmanifest_<id>.acf".
      std::filesystem::path manifest;
      bool operator==(const SteamGame&) const = default;
    };
    struct BattlenetGame {
      std::string code;
      std::filesystem::path folder;
      BattlenetRegion region;
      bool operator==(const BattlenetGame&) const = default;
    };

    std::variant<SteamGame, BattlenetGame> value;

    static Kind steamGame(std::int64_t appID, std::filesystem::path folder,
                          std::filesystem::path manifest) {
      return Kind{SteamGame{appID, std::move(folder), std::move(manifest)}};
    }
    static Kind battlenetGame(std::string code, std::filesystem::path folder,
                              BattlenetRegion region) {
      return Kind{BattlenetGame{std::move(code), std::move(folder), region}};
    }

    // Steam, or the store of the Battle.net region.
    Store store() const;
    // The installation folder.
    const std::filesystem::path& folder() const;

    bool operator==(const Kind&) const = default;
  };

  // The source key, ":", then "steam:<app id>" or the Battle.net game id.
  std::string id;
  std::string title;
  Source source;
  Kind kind;
  std::optional<std::int64_t> sizeBytes;
  // The folder and its destination lie on one volume that clones.
  bool sameVolume = false;
  // Only on an offer to bring a game that has no tuning profile.
  std::optional<CompatReport> compat;
  // The game's id once it is in the library.
  GameID gameID;
  std::vector<std::string> processNames;
  // The folder and its destination lie on two volumes, so a copy moves every byte.
  bool otherVolume = false;

  Store store() const { return kind.store(); }
  const std::filesystem::path& folder() const { return kind.folder(); }
  // The CrossOver bottle's name, the store's title for Quarlo, or for a folder the last
  // trail name, else the prefix folder's name.
  std::string bottleLabel() const;
  // The shader note for Quarlo games; none otherwise.
  std::optional<std::string> note() const;
  // The trail joined with " › " for a folder with a trail; none otherwise.
  std::optional<std::string> foundIn() const;
  // The sheet's row; inOmbrel is false.
  ImportCandidateItem item() const;

  // One text per Unicode scalar: the scalar when it is an ASCII letter or digit, else "-".
  static std::vector<std::string> slugPieces(std::string_view text);

  bool operator==(const ImportCandidate&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::ImportCandidate::Source> {
  std::size_t operator()(const ombrel::ImportCandidate::Source& source) const noexcept;
};

template <>
struct std::hash<ombrel::ImportCandidate::Kind> {
  std::size_t operator()(const ombrel::ImportCandidate::Kind& kind) const noexcept;
};

template <>
struct std::hash<ombrel::ImportCandidate> {
  std::size_t operator()(const ombrel::ImportCandidate& candidate) const noexcept;
};
