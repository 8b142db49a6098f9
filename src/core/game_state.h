// What a game is doing now, as its row in the interface shows it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "base/date.h"
#include "core/launch_progress.h"
#include "core/store.h"

namespace ombrel {

struct GameState {
  // The game's store is not set up yet.
  struct StoreNotSetUp {
    Store store{};
    bool operator==(const StoreNotSetUp&) const = default;
  };
  struct NotInstalled {
    bool operator==(const NotInstalled&) const = default;
  };
  // It sits in a CrossOver bottle and can be brought over.
  struct InCrossOver {
    bool operator==(const InCrossOver&) const = default;
  };
  // Its store downloads or installs it; 0 to 1 when known.
  struct Downloading {
    std::optional<double> fraction{};
    bool operator==(const Downloading&) const = default;
  };
  // It is being brought over or copied in; 0 to 1 when known.
  struct Importing {
    std::optional<double> fraction{};
    bool operator==(const Importing&) const = default;
  };
  struct Installed {
    bool operator==(const Installed&) const = default;
  };
  // A start waits for the store's client.
  struct WaitingForStore {
    Store store{};
    bool operator==(const WaitingForStore&) const = default;
  };
  struct Starting {
    LaunchProgress progress{};
    bool operator==(const Starting&) const = default;
  };
  struct Playing {
    Date since{};
    bool operator==(const Playing&) const = default;
  };
  // The id of the issue that stands in the way.
  struct NeedsAttention {
    std::string issueID{};
    bool operator==(const NeedsAttention&) const = default;
  };
  // The game's files are not where they were.
  struct Missing {
    bool operator==(const Missing&) const = default;
  };

  std::variant<StoreNotSetUp, NotInstalled, InCrossOver, Downloading, Importing, Installed,
               WaitingForStore, Starting, Playing, NeedsAttention, Missing>
      value{NotInstalled{}};

  static GameState storeNotSetUp(Store store) { return {StoreNotSetUp{store}}; }
  static GameState notInstalled() { return {NotInstalled{}}; }
  static GameState inCrossOver() { return {InCrossOver{}}; }
  // A fraction that is not a number is taken as 0, one outside 0 to 1 as the nearer end.
  static GameState downloading(std::optional<double> fraction);
  static GameState importing(std::optional<double> fraction);
  static GameState installed() { return {Installed{}}; }
  static GameState waitingForStore(Store store) { return {WaitingForStore{store}}; }
  static GameState starting(LaunchProgress progress) { return {Starting{std::move(progress)}}; }
  static GameState playing(Date since) { return {Playing{since}}; }
  static GameState needsAttention(std::string issueID) {
    return {NeedsAttention{std::move(issueID)}};
  }
  static GameState missing() { return {Missing{}}; }

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }

  // The game is there to be played or already runs: waiting for its store, starting,
  // playing, held up by an issue, or installed.
  bool isInstalled() const;

  // The texts of a running game that has shown no window for a while.
  static std::string windowlessText();
  // The short form, for covers and grid cells.
  static std::string noWindowText();
  // The line under windowlessText() on the playing panel.
  static std::string windowlessDetail(const std::string& title);

  bool operator==(const GameState&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::GameState> {
  std::size_t operator()(const ombrel::GameState& state) const noexcept;
};
