// What launching calls in the store clients: close requests through taskkill.exe, the
// warm-up of a game's shader cache and the yielding of background warm-ups. The app puts
// these in place with install().
#pragma once

#include "launch/launch_seams.h"

namespace ombrel::StoreClient {

class Hooks final : public StoreClientHooks {
 public:
  void askToClose(std::string_view program, const BottleID& bottle,
                  const std::filesystem::path& engine, const Preferences& preferences,
                  std::chrono::milliseconds timeLeft, std::stop_token stop) const override;
  void warmUp(const WarmUp& warmUp, std::stop_token stop) const override;
  void stopBackgroundWarmUps(std::chrono::milliseconds wait, std::stop_token stop) const override;

  // Makes these the hooks launching uses, and the host's browsers the ones the bottles' facts
  // choose from.
  static void install();
};

}  // namespace ombrel::StoreClient
