// Stands in for the model's other concerns behind recoveries and primary actions: each call
// is written down as one line ("openStore steam"), and store closes start a task when asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/action_targets.h"

namespace ombrel::testing {

// A test sets the answers below before it acts and reads calls afterwards. One list for all
// operations keeps their order across kinds, such as a store's close before its opening.
class RecordingTargets final : public ActionTargets {
 public:
  std::vector<std::string> calls;
  // What a store close answers: a task key, or none when no close task started.
  std::function<std::optional<std::string>(Store)> closeAnswer = [](Store) {
    // No key by default, so a close counts as one that started no task and leaves nothing to wait
    // for.
    return std::optional<std::string>{};
  };
  bool sessionRuns = false;
  bool opens = true;
  bool storeOpens = true;

  // With a game the line ends in its id, "setUp steam steam:10"; without one it is just "setUp
  // steam".
  std::optional<std::string> setUp(Store store, const std::optional<Game>& game) override {
    note("setUp", name(store) + (game ? " " + game->id.rawValue : ""));
    return std::nullopt;
  }
  bool openStore(Store store) override {
    note("openStore", name(store));
    return storeOpens;
  }
  void bringStoreToFront(Store store) override { note("bringStoreToFront", name(store)); }
  std::optional<std::string> closeStore(Store store) override {
    // Written down before the answer is asked for, so the close is in the list even when
    // closeAnswer starts a task.
    note("closeStore", name(store));
    return closeAnswer(store);
  }
  // A question and not an operation, so it leaves no line. Otherwise the expected lists would
  // depend on how often the model asks.
  bool storeSessionRuns(Store) override { return sessionRuns; }
  void useDirectX11(const std::string& gameID) override { note("useDirectX11", gameID); }
  void install(const Game& game, bool force) override {
    note("install", game.id.rawValue + (force ? " forced" : ""));
  }
  void start(const Game& game) override { note("start", game.id.rawValue); }
  void advance(const Game& game) override { note("advance", game.id.rawValue); }
  void showGame(const std::string& gameID) override { note("showGame", gameID); }
  void locate(const std::string& gameID) override { note("locate", gameID); }
  void bringOver(const ImportCandidate& candidate) override {
    note("bringOver", candidate.gameID.rawValue + " " + candidate.source.key());
  }
  void revealInFinder(const std::filesystem::path& path) override {
    note("revealInFinder", path.string());
  }
  void openInFileManager(const std::filesystem::path& folder) override {
    note("openInFileManager", folder.string());
  }
  void installComponent(const std::string& component, const std::string& gameID,
                        const std::optional<std::string>& issueID) override {
    // The issue's id is added when there is one, as in "installComponent vcrun g
    // windowsFilesMissing@game:g".
    note("installComponent", component + " " + gameID + (issueID ? " " + *issueID : ""));
  }
  void discoverGames(bool fresh) override { note("discoverGames", fresh ? "fresh" : "cached"); }
  void repairEngine() override { note("repairEngine", ""); }
  void installRosetta() override { note("installRosetta", ""); }
  void showSettings(const SettingLink& link) override {
    // get_if gives null when the link holds something other than a settings row; such a link is
    // written as "game", without saying which.
    const auto* row = std::get_if<SettingLink::Settings>(&link.value);
    note("showSettings", row ? std::string(rawValue(row->row)) : "game");
  }
  void moveToApplications() override { note("moveToApplications", ""); }
  bool open(const std::string& address) override {
    note("open", address);
    return opens;
  }
  void stopFeedWork() override { note("stopFeedWork", ""); }

 private:
  static std::string name(Store store) { return std::string(rawValue(store)); }
  void note(const std::string& what, const std::string& detail) {
    // An empty detail adds no trailing space, so tests can expect plain "repairEngine".
    calls.push_back(detail.empty() ? what : what + " " + detail);
  }
};

}  // namespace ombrel::testing
