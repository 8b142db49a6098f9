/*
 * Provides the process-wide holders for the two seams and the implementations they start with,
 * whose methods do nothing or return no arguments. shared() asks the holder anew on each call, so
 * it can return a different implementation once another has been set.
 */
#include "launch/launch_seams.h"

namespace ombrel {

namespace {

class NoStoreClients final : public StoreClientHooks {
 public:
  void askToClose(std::string_view, const BottleID&, const std::filesystem::path&,
                  const Preferences&, std::chrono::milliseconds, std::stop_token) const override {}
  void warmUp(const WarmUp&, std::stop_token) const override {}
  void stopBackgroundWarmUps(std::chrono::milliseconds, std::stop_token) const override {}
};

class NoCompatArguments final : public CompatArguments {
 public:
  std::vector<std::string> dx11Arguments(const Game&, const std::filesystem::path&) const override {
    return {};
  }
};

}  // namespace

std::shared_ptr<const StoreClientHooks> StoreClientHooks::shared() { return sharedHolder().get(); }

Shared<const StoreClientHooks>& StoreClientHooks::sharedHolder() {
  // Created on the first call and never deleted, so the holder stays usable while other statics
  // are destroyed at exit.
  static auto* holder =
      new Shared<const StoreClientHooks>([] { return std::make_shared<const NoStoreClients>(); });
  return *holder;
}

std::shared_ptr<const CompatArguments> CompatArguments::shared() { return sharedHolder().get(); }

Shared<const CompatArguments>& CompatArguments::sharedHolder() {
  static auto* holder =
      new Shared<const CompatArguments>([] { return std::make_shared<const NoCompatArguments>(); });
  return *holder;
}

}  // namespace ombrel
