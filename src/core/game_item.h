// One game row of the interface snapshot: the game's names, where it came from, its support
// level, what it is doing, its main button, play time and the facts its page shows. The
// game check and the game page read it too, so it lives with the core model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/hashing.h"
#include "core/cross_over_info.h"
#include "core/game_state.h"
#include "core/library_entry.h"
#include "core/primary_action.h"
#include "core/store.h"
#include "core/tuning_profile.h"

namespace ombrel {

// A tip shown on a game's page.
struct GameTip {
  std::string id{};
  std::string text{};
  // A code or command the tip refers to.
  std::optional<std::string> code{};
  // Who gave the tip.
  std::optional<std::string> credit{};

  bool operator==(const GameTip&) const = default;
};

// A label and value shown for a game; identified by its label.
struct LabelRow {
  std::string label{};
  std::string value{};
  // An explanation offered beside the row.
  std::optional<std::string> help{};

  const std::string& id() const { return label; }
  bool operator==(const LabelRow&) const = default;
};

struct GameItem {
  // The compatibility label of a game without a tuning profile.
  struct Compat {
    std::string tag{};
    std::string line{};
    bool blocksPlay = false;

    bool operator==(const Compat&) const = default;
  };

  // The tuning profile's level, or the label of a game judged from its files.
  using Support = std::variant<ombrel::Support, Compat>;

  // Where the cover art comes from.
  struct Art {
    struct Steam {
      std::int64_t appID = 0;
      bool operator==(const Steam&) const = default;
    };
    struct File {
      std::filesystem::path url{};
      bool operator==(const File&) const = default;
    };
    // No picture: the interface draws a cover from the title.
    struct Label {
      bool operator==(const Label&) const = default;
    };
    std::variant<Steam, File, Label> value{Label{}};

    static Art steam(std::int64_t appID) { return {Steam{appID}}; }
    static Art file(std::filesystem::path url) { return {File{std::move(url)}}; }
    static Art label() { return {Label{}}; }

    bool operator==(const Art&) const = default;
  };

  std::string id{};
  std::string title{};
  std::vector<std::string> searchTerms{};
  // The resolved game's catalogue number; 0 when it has none.
  std::int64_t number = 0;
  Origin origin = Origin::catalog;
  std::optional<Store> store{};
  Support support = ombrel::Support::preview;
  std::optional<std::string> note{};
  std::optional<GameTip> tip{};
  Art art{};
  GameState state{};
  PrimaryAction primary{};
  // One of the player's games rather than a catalogue entry only.
  bool inLibrary = false;
  // Seconds played in total; keep it a finite number (RowValues::seconds).
  double playtime = 0;
  std::optional<Date> lastPlayed{};
  std::vector<LabelRow> labelRows{};
  std::optional<CrossOverInfo> crossOver{};
  std::optional<std::string> caveat{};
  std::optional<TuningProfile::Tested> lastTested{};
  // Not played yet: its next play is the first.
  bool firstSession = false;
  // When the game was asked to close and has not closed yet.
  std::optional<Date> closingSince{};
  // The builder sets the last four once it knows them.
  std::optional<Date> windowlessSince{};
  // For a missing game: the name of the drive that is not connected.
  std::optional<std::string> driveNotConnected{};
  // For a missing game whose folder is still there: the file name of its program, which is not.
  std::optional<std::string> programMissing{};
  std::optional<std::int64_t> steamAppID{};
  bool storesScanned = true;

  bool operator==(const GameItem&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameTip> {
  std::size_t operator()(const ombrel::GameTip& tip) const noexcept {
    return ombrel::hashing::all(tip.id, tip.text, tip.code, tip.credit);
  }
};

template <>
struct std::hash<ombrel::LabelRow> {
  std::size_t operator()(const ombrel::LabelRow& row) const noexcept {
    return ombrel::hashing::all(row.label, row.value, row.help);
  }
};

template <>
struct std::hash<ombrel::GameItem::Compat> {
  std::size_t operator()(const ombrel::GameItem::Compat& compat) const noexcept {
    return ombrel::hashing::all(compat.tag, compat.line, compat.blocksPlay);
  }
};

template <>
struct std::hash<ombrel::GameItem::Art> {
  std::size_t operator()(const ombrel::GameItem::Art& art) const noexcept;
};

template <>
struct std::hash<ombrel::GameItem> {
  std::size_t operator()(const ombrel::GameItem& item) const noexcept;
};
