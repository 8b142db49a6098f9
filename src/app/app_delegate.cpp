#include "app/app_delegate.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "app/instance_channel.h"
#include "base/brand.h"
#include "base/log.h"
#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "launch/instance_lock.h"
#include "model/app_model.h"

namespace ombrel {

namespace {

bool& claimed() {
  static bool flag = false;
  return flag;
}

std::shared_ptr<InstanceLock>& heldLock() {
  static std::shared_ptr<InstanceLock> lock;
  return lock;
}

}  // namespace

const std::shared_ptr<InstanceLock>& AppDelegate::instanceLock() { return heldLock(); }

void AppDelegate::claimSingleInstance(const std::vector<std::string>& links) {
  if (claimed()) return;
  const std::optional<DemoScene>& scene = DemoScene::current();
  if (scene && !scene->live) return;
  claimed() = true;

  InstanceLock::Outcome outcome = InstanceLock::acquire(InstanceLock::defaultURL());
  if (auto* acquired = std::get_if<InstanceLock::Acquired>(&outcome)) {
    heldLock() = std::move(acquired->lock);
    return;
  }
  if (auto* unavailable = std::get_if<InstanceLock::Unavailable>(&outcome)) {
    Log::error("instance", "lock.unavailable",
               {{"error", static_cast<std::int64_t>(unavailable->error)}});
    return;
  }
  if (!scene && !ProcessArguments::has("--snapshot")) {
    const std::optional<std::filesystem::path> socket = InstanceChannel::socketPath();
    const bool answered =
        socket && InstanceChannel::forward(*socket, {.activate = true, .urls = links});
    if (!answered) Log::info("instance", "activation.unanswered");
    std::fflush(nullptr);
    std::exit(0);
  }
  std::fprintf(stderr, "Another %s uses this data folder.\n", Brand::name);
  std::fflush(nullptr);
  std::exit(2);
}

}  // namespace ombrel
