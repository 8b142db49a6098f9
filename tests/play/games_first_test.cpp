#include "play/games_first.h"

#include <gtest/gtest.h>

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
    const Request request = GamesFirst::request(c.on, library(), playing(c.games), std::nullopt);
    EXPECT_EQ(request.stores, c.stores);
    // The rest is carried whatever the setting, so a restore can lift what was lowered.
    EXPECT_EQ(request.gameNames,
              (std::set<std::string>{"portal2.exe", "diablo iv.exe", "tool.exe"}));
    EXPECT_EQ(request.clientPIDs, (std::set<pid_t>{40, 41}));
    EXPECT_EQ(request.gamePIDs, c.games.empty() ? std::set<pid_t>{} : std::set<pid_t>{700});
  }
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
