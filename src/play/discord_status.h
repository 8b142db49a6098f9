// Whether the chat app shows the game being played, and what it shows: the playing game
// started last, while the player's switch is on and the build names a chat-app application.
// Every change goes to a link made the first time there is something to show. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_item.h"
#include "play/discord_client.h"

namespace ombrel {

class DiscordStatus {
 public:
  struct Shown {
    // One play of one game: its id, a space and the start as seconds since 1970.
    std::string session;
    DiscordIPC::Activity activity;
    bool operator==(const Shown&) const = default;
  };
  using MakeLink = std::function<std::shared_ptr<DiscordLink>(const std::string& applicationID)>;

  // `enabled` is the player's switch, read at every update; without `makeLink` the link is
  // a DiscordClient with its defaults.
  DiscordStatus(std::function<bool()> enabled, std::string applicationID, MakeLink makeLink = {});

  // The latest game rows; works out what to show at once. Only the playing rows are kept.
  void setGames(const std::vector<GameItem>& games);
  // For the end of the app: clears the activity and waits until the connection is closed.
  void stop();

  // The build names a chat-app application.
  static bool isOffered(std::string_view applicationID);
  static bool isOffered();
  static std::optional<Shown> shown(const std::vector<GameItem>& games, bool enabled,
                                    const std::string& applicationID);
  static std::shared_ptr<DiscordLink> defaultLink(const std::string& applicationID);

 private:
  void update();

  std::function<bool()> enabled_;
  std::string applicationID_;
  MakeLink makeLink_;
  std::shared_ptr<DiscordLink> link_;
  std::optional<Shown> current_;
  std::vector<GameItem> playing_;
};

}  // namespace ombrel
