// Game shortcuts as the desktop knows launchers: one desktop entry per game,
// "ombrel-game-<id>.desktop" in the applications folder of the XDG data home, whose Exec opens
// the game's play link, with its icon beside the desktop's other icons. Entries are replaced
// whole; only entries this app wrote (named so and carrying the game's id) are listed or
// removed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_item.h"

namespace ombrel {

class DesktopShortcuts {
 public:
  struct Shortcut {
    std::string gameID;
    // The name the desktop shows.
    std::string name;
    // The art text of the picture the icon was made from.
    std::string art;
    std::filesystem::path entry;
    bool operator==(const Shortcut&) const = default;
  };
  // Moves an item to the trash; throws when it can't.
  using TrashAction = std::function<void(const std::filesystem::path&)>;

  static constexpr std::string_view entryPrefix = "ombrel-game-";
  static constexpr std::string_view gameIDKey = "X-Ombrel-GameID";
  static constexpr std::string_view artKey = "X-Ombrel-Art";
  static constexpr std::size_t nameLimit = 80;
  // What a link may hold to go into Exec: nothing a shell or the desktop reads as syntax
  // besides "%", which is doubled.
  static constexpr std::string_view linkCharacters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%._~:/?&=-";

  DesktopShortcuts(std::filesystem::path folder, std::filesystem::path iconFolder,
                   TrashAction trash = defaultTrash());

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& iconFolder() const { return iconFolder_; }

  // The shared trash's move.
  static TrashAction defaultTrash();
  // Neither OMBREL_DATA_ROOT nor OMBREL_SCENE set to a non-empty value.
  static bool isLive();
  // The store over the player's own applications and icons folders in a normal run; none
  // with another data root or a demo scene.
  static std::optional<DesktopShortcuts> live();

  // Writes or replaces the game's entry and returns where it is. `iconPNG` is the icon's PNG
  // bytes; without them the entry names no icon. Throws GameShortcuts::Failure when no link
  // can be made for the game, else the file system's error; a failed write leaves the old
  // entry as it was.
  std::filesystem::path write(const std::string& gameID, const std::string& title,
                              const std::string& art, const std::optional<std::string>& iconPNG,
                              const std::string& key) const;
  // The shortcuts in the folder by entry name; never fails.
  std::vector<Shortcut> list() const;
  // The shortcut an entry holds, or none when it is no entry of this app.
  std::optional<Shortcut> shortcut(const std::filesystem::path& entry) const;
  std::optional<Shortcut> shortcutFor(std::string_view gameID) const;
  // Whether the entry's command is the one a write would give now.
  bool isCurrent(const Shortcut& shortcut, const std::string& key) const;
  // Moves the game's entries and their icons to the trash; the first refusal is thrown.
  void remove(std::string_view gameID) const;
  // Moves every entry of this app and its icon to the trash and returns how many were
  // listed; the first refusal is thrown.
  std::size_t removeAll() const;
  // Where an entry's icon goes.
  std::filesystem::path iconFor(const std::filesystem::path& entry) const;

  // The title made fit to show: control and separator characters become spaces, the ends
  // are trimmed, at most 80 characters; "Game" when nothing is left.
  static std::string appName(std::string_view title);
  // "ombrel-game-" and the id with A-Z lowered, a-z and 0-9 kept and every other character
  // "-".
  static std::string entryStem(std::string_view gameID);
  static std::string artText(const GameItem::Art& art);
  // The Exec value: the desktop's opener on the quoted link, "%" doubled; none when no link
  // can be built or it holds a character outside linkCharacters.
  static std::optional<std::string> execLine(const std::string& gameID, const std::string& key);
  // The whole entry.
  static std::string entryText(const std::string& gameID, const std::string& name,
                               const std::string& art, const std::string& exec,
                               const std::optional<std::filesystem::path>& icon);
  // A string value as the desktop-entry format escapes it: backslash, line feed, tab and
  // carriage return as \\, \n, \t and \r, and a leading space as \s.
  static std::string escapedValue(std::string_view text);
  static std::string unescapedValue(std::string_view text);
  // Whether some character of the text is not one of `allowed`; false for the empty text.
  static bool hasScalarOutside(std::string_view text, std::string_view allowed);

 private:
  std::filesystem::path freeEntry(const std::string& stem, std::string_view gameID) const;

  std::filesystem::path folder_;
  std::filesystem::path iconFolder_;
  TrashAction trash_;
};

}  // namespace ombrel
