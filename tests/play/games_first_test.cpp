#include "play/games_first.h"

#include <gtest/gtest.h>

#include <map>

#include "support/game_builder.h"

namespace ombrel::testing {
namespace {

using Request = StorePriority::Request;

GameLibrary library() {
  return GameLibrary({gameWith({.id = GameID{"steam:620"},
                                .bottle = BottleID(Store::steam),
                                .store = Store::steam,
                                .processNames = {"Portal2.exe"}}),
                      gameWith({.id = GameID{"bnet:d4"},
                                .bottle = BottleID(Store::battlenet),
                                .store = Store::battlenet,
                                .processNames = {"Diablo IV.exe"}}),
                      gameWith({.id = GameID{"added"}, .processNames = {"Tool.exe"}})});
}

Processes::Snapshot playing(std::set<std::string> games) {
  Processes::Snapshot snapshot;
  snapshot.games = std::move(games);
  for (const std::string& id : snapshot.games) snapshot.gamePIDs[id] = {700};
  snapshot.programs = {{.pid = 40, .exe = "Steam.exe", .bottle = BottleID(Store::steam)},
                       {.pid = 41, .exe = "steamwebhelper.exe", .bottle = BottleID(Store::steam)},
                       {.pid = 700, .exe = "Portal2.exe", .bottle = BottleID(Store::steam)}};
  return snapshot;
}

TEST(GamesFirstRequest, NamesTheStoresOfPlayingGamesOnlyWhileTheSettingIsOn) {
  struct Case {
    const char* name;
    bool on;
    std::set<std::string> games;
    std::set<Store> stores;
  };
  for (const Case& c : std::vector<Case>{
           {"off", false, {"steam:620"}, {}},
           {"a game of no store", true, {"added"}, {}},
           {"one store", true, {"steam:620"}, {Store::steam}},
           {"two stores", true, {"steam:620", "bnet:d4"}, {Store::steam, Store::battlenet}},
       }) {
    SCOPED_TRACE(c.name);
    const Request request = GamesFirst::request(c.on, library(), playing(c.games), 41);
    EXPECT_EQ(request.stores, c.stores);
    if (c.stores.empty()) {
      // With no store to lower, nothing else matters: the worker restores what it lowered.
      EXPECT_EQ(request, Request::empty());
      continue;
    }
    EXPECT_EQ(request.gameNames,
              (std::set<std::string>{"portal2.exe", "diablo iv.exe", "tool.exe"}));
    EXPECT_EQ(request.clientPIDs, (std::set<pid_t>{40, 41}));
    EXPECT_EQ(request.gamePIDs, std::set<pid_t>{700});
    EXPECT_EQ(request.frontPID, 41);
  }
}

// The desktop's windows and which of them is active, as _NET_ACTIVE_WINDOW and each
// window's _NET_WM_PID would tell.
struct WindowList {
  std::map<unsigned long, std::optional<pid_t>> owners;
  std::optional<unsigned long> active;
  int asked = 0;

  std::optional<pid_t> front() {
    ++asked;
    if (!active) return std::nullopt;
    auto found = owners.find(*active);
    return found == owners.end() ? std::nullopt : found->second;
  }
};

TEST(GamesFirstFront, TheActiveWindowsOwnerReachesTheWorkerOnlyWhileAStoreYields) {
  WindowList desktop{.owners = {{0x400001, 700}, {0x400002, 41}, {0x400003, std::nullopt}},
                     .active = 0x400001};
  std::vector<Request> submitted;
  GamesFirst gamesFirst([&](const Request& r) { submitted.push_back(r); }, {},
                        [&] { return desktop.front(); });

  // An added game playing alone: nothing yields, and the desktop isn't asked.
  gamesFirst.update(true, library(), playing({"added"}));
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted.back(), Request::empty());
  EXPECT_EQ(desktop.asked, 0);

  // The game's window is in front: Steam is lowered.
  gamesFirst.update(true, library(), playing({"steam:620"}));
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_EQ(submitted.back().stores, std::set<Store>{Store::steam});
  EXPECT_EQ(submitted.back().frontPID, 700);

  // The player clicks Steam's window: the next poll hands its process on, so the worker
  // gives Steam its share back while it is in front.
  desktop.active = 0x400002;
  gamesFirst.update(true, library(), playing({"steam:620"}));
  ASSERT_EQ(submitted.size(), 3u);
  EXPECT_EQ(submitted.back().frontPID, 41);
  // Nothing changed: nothing handed on.
  gamesFirst.update(true, library(), playing({"steam:620"}));
  EXPECT_EQ(submitted.size(), 3u);

  // A window that names no process, and an activation notice for the game again.
  desktop.active = 0x400003;
  gamesFirst.update(true, library(), playing({"steam:620"}));
  ASSERT_EQ(submitted.size(), 4u);
  EXPECT_EQ(submitted.back().frontPID, std::nullopt);
  gamesFirst.frontChanged(700);
  ASSERT_EQ(submitted.size(), 5u);
  EXPECT_EQ(submitted.back().frontPID, 700);
  EXPECT_EQ(submitted.back().stores, std::set<Store>{Store::steam});

  // Once nothing yields, a notice hands nothing on.
  gamesFirst.update(true, library(), playing({}));
  ASSERT_EQ(submitted.size(), 6u);
  EXPECT_EQ(submitted.back(), Request::empty());
  gamesFirst.frontChanged(41);
  EXPECT_EQ(submitted.size(), 6u);
}

TEST(GamesFirstUpdates, SendOnlyChangesAndRestoreAtStop) {
  std::vector<Request> submitted;
  std::vector<Request> finished;
  GamesFirst gamesFirst([&](const Request& r) { submitted.push_back(r); },
                        [&](const Request& r) { finished.push_back(r); });
  // The first request goes out even when it asks for nothing.
  gamesFirst.update(Request::empty());
  ASSERT_EQ(submitted.size(), 1u);
  gamesFirst.update(Request::empty());
  EXPECT_EQ(submitted.size(), 1u);

  const Request lowering = GamesFirst::request(true, library(), playing({"steam:620"}), 700);
  gamesFirst.update(lowering);
  gamesFirst.update(lowering);
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_EQ(submitted.back().stores, std::set<Store>{Store::steam});
  EXPECT_EQ(submitted.back().frontPID, 700);

  // Turned off while the game plays: the next rebuild restores.
  gamesFirst.update(GamesFirst::request(false, library(), playing({"steam:620"}), 700));
  ASSERT_EQ(submitted.size(), 3u);
  EXPECT_TRUE(submitted.back().stores.empty());

  gamesFirst.stop();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], Request::empty());
}

}  // namespace
}  // namespace ombrel::testing
