// Play links, "ombrel://play?game=<id>&k=<key>", as the game shortcuts open them: parsed with
// every refusal, and acted on only when the link's key matches this install's key. A link
// with a wrong or missing key can only bring the app to the front.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <variant>
#include <vector>

#include "core/primary_action.h"
#include "platform/clock.h"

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

// The app's way in for play links. Right after launch the library may still be loading: a
// link that arrives in the first 3 s (on `clock`) waits out the rest of them on the model's
// main queue, holding the model weakly, then is followed with the key read when it arrived.
// Dropping the opener drops the links still waiting.
class GameLinkOpener {
 public:
  static constexpr Clock::Duration settle = std::chrono::seconds(3);

  // Launch is now on `clock`. `opened` runs on the main thread after a link that shows a
  // game (a page or a press, not a plain bring-to-front).
  GameLinkOpener(Clock& clock, std::function<void()> opened);
  ~GameLinkOpener();
  GameLinkOpener(const GameLinkOpener&) = delete;
  GameLinkOpener& operator=(const GameLinkOpener&) = delete;

  // False when the URL is no play link. A demo model takes the link and does nothing.
  // Main thread.
  bool open(const std::shared_ptr<AppModel>& model, const std::string& url,
            const std::filesystem::path& keyFile);

 private:
  Clock& clock_;
  Clock::Duration launched_;
  std::function<void()> opened_;
  std::stop_source dropped_;
};

}  // namespace ombrel
