// How far a game's start has come: the steps it goes through, the one under way, and what
// the store and the game window are doing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/date.h"
#include "core/store.h"

namespace ombrel {

struct Game;

struct LaunchProgress {
  struct Step {
    struct RestartingStore {
      Store store;
      bool operator==(const RestartingStore&) const = default;
    };
    struct OpeningStore {
      Store store;
      bool operator==(const OpeningStore&) const = default;
    };
    struct InstallingEngine {
      bool operator==(const InstallingEngine&) const = default;
    };
    struct PreparingShaders {
      bool operator==(const PreparingShaders&) const = default;
    };
    struct StartingGame {
      bool operator==(const StartingGame&) const = default;
    };
    std::variant<RestartingStore, OpeningStore, InstallingEngine, PreparingShaders, StartingGame>
        value{StartingGame{}};

    static Step restartingStore(Store store) { return {RestartingStore{store}}; }
    static Step openingStore(Store store) { return {OpeningStore{store}}; }
    static Step installingEngine() { return {InstallingEngine{}}; }
    static Step preparingShaders() { return {PreparingShaders{}}; }
    static Step startingGame() { return {StartingGame{}}; }

    bool operator==(const Step&) const = default;
  };

  std::vector<Step> steps;
  Step current;
  Date startedAt;
  bool requestSent = false;
  bool storeOpen = false;
  bool storeStarting = false;
  std::optional<std::string> detail;
  // 0 to 1.
  std::optional<double> fraction;
  bool waitingForWindow = false;

  // Whether a shader warm-up can run before the game (its helper is there).
  enum class WarmUp { runs, none };
  // The steps of a new launch: the engine when it isn't ready, the shaders where a warm-up
  // can run, the store's client for a game that comes through one, then the game.
  static std::vector<Step> initialSteps(const std::optional<Store>& store, bool engineReady,
                                        WarmUp warmUp = WarmUp::runs);
  static std::vector<Step> initialSteps(const Game& game, bool engineReady,
                                        WarmUp warmUp = WarmUp::runs);
  // Whether an activity's title stands for the engine step (`engine`) or for a restart of
  // the store's client. Compared with the English text and with its translation.
  static bool isStepTitle(std::string_view title, bool engine, const std::optional<Store>& store);
  // The progress once the game was started and its window is awaited.
  LaunchProgress awaitingWindow() const;
  // Moves to the step a report names. A store restart joins the steps once, before the
  // shaders; with a fraction the detail is shown beside it, without one both are cleared.
  void show(const Step& step, const std::optional<std::string>& text,
            std::optional<double> fractionDone);

  bool operator==(const LaunchProgress&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::LaunchProgress::Step> {
  std::size_t operator()(const ombrel::LaunchProgress::Step& step) const noexcept;
};

template <>
struct std::hash<ombrel::LaunchProgress> {
  std::size_t operator()(const ombrel::LaunchProgress& progress) const noexcept;
};
