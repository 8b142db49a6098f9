// Play links, "ombrel://play?game=<id>&k=<key>", as the game shortcuts open them: parsed with
// every refusal, and acted on only when the link's key matches this install's key. A link
// with a wrong or missing key can only bring the app to the front.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/primary_action.h"

namespace ombrel {

class AppModel;
struct ViewState;

struct GameLink {
  std::optional<std::string> gameID;
  std::optional<std::string> key;

  struct Page {
    std::string gameID;
    bool operator==(const Page&) const = default;
  };
  struct Press {
    std::string gameID;
    PrimaryAction action;
    bool operator==(const Press&) const = default;
  };
  struct Front {
    bool operator==(const Front&) const = default;
  };
  using Route = std::variant<Page, Press, Front>;

  // No link for a URL that is no play link; a malformed play link has both fields absent.
  static std::optional<GameLink> parse(const std::string& url);
  // Not empty, at most 256 UTF-8 bytes, no control or white-space character.
  static std::optional<std::string> validGameID(const std::string& id);
  // 64 characters of 0-9 and a-f.
  static std::optional<std::string> validKey(const std::string& key);
  // Same non-zero length and same bytes, compared without an early exit.
  static bool keysMatch(const std::optional<std::string>& a, const std::optional<std::string>& b);
  // The key in "game-shortcuts.key"; none when the file is missing, over 256 bytes or holds
  // no valid key. Never writes.
  static std::optional<std::string> readKey(const std::filesystem::path& file);
  // "game-shortcuts.key" in the data root.
  static std::filesystem::path standardKeyFile();

  Route route(const std::optional<std::string>& expectedKey, const ViewState& view) const;

  // Parses the URL and carries the route out on the model; false when it is no play link.
  // A demo model takes the link and does nothing.
  static bool open(AppModel& model, const std::string& url, const std::filesystem::path& keyFile);
  static Route follow(AppModel& model, const GameLink& link,
                      const std::optional<std::string>& expectedKey);

  bool operator==(const GameLink&) const = default;
};

}  // namespace ombrel
