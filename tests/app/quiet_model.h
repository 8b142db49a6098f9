// The setup of a live model that asks nothing of the machine: no poll, the engine "ombrel-9.0"
// with no features, no tuning profiles, no leftovers to remove, no processes running, and
// timers that never fire; a test changes what its case needs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/main_queue.h"
#include "model/app_model.h"

namespace ombrel::testing {

inline ModelSetup quietModelSetup(std::shared_ptr<MainQueue> main) {
  ModelSetup setup;
  setup.main = std::move(main);
  setup.startPolling = false;
  setup.engineVersion = [] { return std::optional<std::string>("ombrel-9.0"); };
  setup.engineFeatures = [] { return std::set<std::string>{}; };
  setup.profiles = [] { return std::vector<TuningProfile>{}; };
  setup.removeImportLeftovers = [] {};
  setup.snapshot = [](const GameLibrary&) { return Processes::Snapshot{}; };
  setup.timer = [](std::chrono::milliseconds, std::function<void()>) {};
  return setup;
}

}  // namespace ombrel::testing
