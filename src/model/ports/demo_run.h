// What the model needs of the demo run the harness resolved before the app started: the
// scene asked for, whether it runs the live model, and the state it shows. The demo harness
// sets it in; a run it never touched has no scene.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "model/view/view_state.h"
#include "platform/shared.h"

namespace ombrel {

class DemoRun {
 public:
  struct Scene {
    // The whole requested text, modifiers and size included.
    std::string id;
    // The live model runs, over the scratch data root.
    bool live = false;
    // What a demo model publishes unchanged.
    ViewState state;

    bool operator==(const Scene&) const = default;
  };

  virtual ~DemoRun() = default;
  // None in a normal run.
  virtual std::optional<Scene> scene() const = 0;
  // A snapshot with no scene, which pictures the player's own data root: the model shows what
  // is there and starts no work that would write to it.
  virtual bool picturesDataRoot() const { return false; }

  static std::shared_ptr<DemoRun> shared();
  // Where shared() comes from: set by the demo harness at start, overridden in tests.
  static Shared<DemoRun>& sharedHolder();
};

// A run whose scene is known up front; the default holds none.
class FixedDemoRun final : public DemoRun {
 public:
  explicit FixedDemoRun(std::optional<Scene> scene = std::nullopt, bool picturesDataRoot = false)
      : scene_(std::move(scene)), picturesDataRoot_(picturesDataRoot) {}
  std::optional<Scene> scene() const override { return scene_; }
  bool picturesDataRoot() const override { return picturesDataRoot_; }

 private:
  std::optional<Scene> scene_;
  bool picturesDataRoot_ = false;
};

}  // namespace ombrel
