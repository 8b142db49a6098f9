// What launching calls in the store clients and in compatibility, which come after it in
// the folder order: those subsystems set their implementations; until then the stand-ins
// do nothing (no warm-up, no close request, no DirectX 11 arguments).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/game.h"
#include "core/identifiers.h"
#include "platform/shared.h"

namespace ombrel {

struct Preferences;
class LaunchControl;
class Timeline;

class StoreClientHooks {
 public:
  struct WarmUp {
    std::filesystem::path gameFolder;
    std::string log;
    std::chrono::seconds wait{5};
    LaunchControl* control = nullptr;
    Timeline* timeline = nullptr;
  };

  virtual ~StoreClientHooks() = default;
  // Asks every program of that name in the bottle to close, within about `timeLeft`.
  virtual void askToClose(std::string_view program, const BottleID& bottle,
                          const std::filesystem::path& engine, const Preferences& preferences,
                          std::chrono::milliseconds timeLeft, std::stop_token stop) const = 0;
  // Warms the game's shader cache up; reports its own failures.
  virtual void warmUp(const WarmUp& warmUp, std::stop_token stop) const = 0;
  // Asks the stores' background warm-ups to stop, waiting at most `wait`.
  virtual void stopBackgroundWarmUps(std::chrono::milliseconds wait,
                                     std::stop_token stop) const = 0;

  static std::shared_ptr<const StoreClientHooks> shared();
  static Shared<const StoreClientHooks>& sharedHolder();
};

class CompatArguments {
 public:
  virtual ~CompatArguments() = default;
  // "-dx11" or "-force-d3d11" for engines of games that take them; empty otherwise.
  virtual std::vector<std::string> dx11Arguments(const Game& game,
                                                 const std::filesystem::path& program) const = 0;

  static std::shared_ptr<const CompatArguments> shared();
  static Shared<const CompatArguments>& sharedHolder();
};

}  // namespace ombrel
