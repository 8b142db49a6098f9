// The bottle value behind the interface that registry application, first setup, the end of
// a session and the Windows-files refresh reach a bottle through.
#pragma once

#include "bottles/bottle.h"
#include "bottles/bottle_seam.h"

namespace ombrel {

// Forwards the interface's calls to a bottle it holds by value, adding the services where the
// bottle's own methods ask for them. Callers therefore pass only the engine and the preferences,
// and the services stay the same for the adapter's whole life.
class BottleSeamAdapter final : public BottleSeam {
 public:
  explicit BottleSeamAdapter(Bottle bottle, BottleServices services = BottleServices::shared())
      : bottle_(std::move(bottle)), services_(std::move(services)) {}

  const Bottle& bottle() const { return bottle_; }

  // The reference points into the adapter's own bottle, so it must not outlive the adapter.
  const BottleID& id() const override { return bottle_.id; }
  std::filesystem::path prefix() const override { return bottle_.prefix(); }
  std::filesystem::path shaderCacheFolder() const override { return bottle_.shaderCacheFolder(); }
  std::string displayName() const override { return bottle_.displayName(); }
  bool isReady() const override { return bottle_.isReady(); }
  void markSetupInProgress() const override { bottle_.markSetupInProgress(); }
  void clearSetupInProgress() const override { bottle_.clearSetupInProgress(); }
  bool serverRunning() const override { return bottle_.serverRunning(); }
  Shell::Environment baseEnvironment(const std::filesystem::path& engine) const override {
    return bottle_.baseEnvironment(engine);
  }
  Shell::Environment environment(const std::filesystem::path& engine,
                                 const Preferences& preferences) const override {
    return bottle_.environment(engine, preferences, services_);
  }
  Shell::Environment debugEnvironment(const Preferences& preferences) const override {
    // A static call: the debug entries depend on the preferences and services, not on which bottle
    // this is.
    return Bottle::debugEnvironment(preferences, services_);
  }
  int storeLogPixels(const Preferences& preferences,
                     const std::filesystem::path& engine) const override;

 private:
  Bottle bottle_;
  // Handed to the environment calls only; the base environment is built without them.
  BottleServices services_;
};

}  // namespace ombrel
