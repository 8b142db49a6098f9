// A demo scene: one state of the interface to render from fixtures, with the window look and
// size it is shown in, its accessibility overrides and whether the live model runs under it.
// Plain values; only a content root's function touches the interface.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/environment_map.h"
#include "demo/start_up_guards.h"
#include "model/ports/demo_run.h"
#include "model/view/view_state.h"

class QWidget;

namespace ombrel {

// What the window shows for a scene: the kind of the demo root, kept apart from the root
// widget so that scenes and their lists need no Qt.
struct DemoRootKind {
  // The scene's own view, made on the main thread under the given parent; empty for a
  // scene whose view is not built yet.
  struct Content {
    std::function<QWidget*(QWidget* parent)> make;
  };
  // The library window's normal root view, driven by the scene's state.
  struct Library {};
  // The text dump of the state.
  struct ViewStateDump {};

  std::variant<Content, Library, ViewStateDump> value{Library{}};

  static DemoRootKind content(std::function<QWidget*(QWidget* parent)> make) {
    return {Content{std::move(make)}};
  }
  static DemoRootKind library() { return {Library{}}; }
  static DemoRootKind viewStateDump() { return {ViewStateDump{}}; }

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
};

struct DemoScene {
  // Points, fractions allowed.
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };

  // The window look.
  struct Window {
    // The settings window's look, with this title.
    struct Settings {
      std::string title;
      bool operator==(const Settings&) const = default;
    };
    // The library window's own look.
    struct Library {
      bool operator==(const Library&) const = default;
    };

    std::variant<Settings, Library> value{Library{}};

    static Window settings(std::string title) { return {Settings{std::move(title)}}; }
    static Window library() { return {Library{}}; }

    bool operator==(const Window&) const = default;
  };

  // The library window's size, which most scenes use.
  static constexpr Size defaultSize{1280, 820};

  // As listed, and as asked for in OMBREL_SCENE; a resolved request keeps the whole text.
  std::string id;
  Size size = defaultSize;
  DemoRootKind root;
  Window window;
  ViewState state;
  bool reduceMotion = false;
  bool highContrast = false;
  // The live model runs over the scratch data root instead of a demo model.
  bool live = false;

  // The scene a request names: an id of the catalogue, then any number of "+contrast" or
  // "+reduce-motion", then optionally "@" and a size. None for anything else.
  static std::optional<DemoScene> named(std::string_view request);

  // "WxH" with positive decimal numbers (an upper-case X too); none for anything else.
  static std::optional<Size> parseSize(std::string_view text);
  // A finite decimal number and nothing else: an optional sign, digits with an optional
  // fraction (or a fraction alone), an optional exponent; no spaces, "inf", "nan" or hex.
  static std::optional<double> decimal(std::string_view text);

  // What the request in OMBREL_SCENE of this environment comes to: no scene when it is
  // unset or empty, the scene it names, or the exit for one that names none.
  struct Resolution;
  static Resolution resolve(const EnvironmentMap& environment);

  // The scene this run resolved from OMBREL_SCENE, worked out once; none in a normal run. A
  // request that names no scene ends the process with status 3 on the first read.
  static const std::optional<DemoScene>& current();

  // A scene is current, or "--snapshot" was given.
  static bool isDemoRun();

  // What the model needs of it.
  DemoRun::Scene run() const;
};

struct DemoScene::Resolution {
  std::optional<DemoScene> scene;
  std::optional<StartUpExit> failure;
};

}  // namespace ombrel
