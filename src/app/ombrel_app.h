// The application object: after the start-up guards it claims the data folder, makes the
// scenes and carries out what a second copy hands over. The model and the other shared
// objects are made the first time a window's root or a command asks for them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/instance_channel.h"
#include "app/scene_registry.h"

namespace ombrel {

class AppModel;

class OmbrelApp {
 public:
  struct Setup {
    // Makes the one model; empty: the live model, or a scene's demo model, on Qt's loop.
    std::function<std::shared_ptr<AppModel>()> makeModel;
    // The library window shows a demo scene.
    bool demoScene = false;
  };

  // Everything after the data-root guard and the scene list; the process's exit status.
  static int main(int argc, char** argv);

  // The links among the command-line arguments: every argument with a URL scheme, but
  // options and the path after "--snapshot".
  static std::vector<std::string> linksIn(const std::vector<std::string>& arguments);

  explicit OmbrelApp(Setup setup);
  ~OmbrelApp();
  OmbrelApp(const OmbrelApp&) = delete;
  OmbrelApp& operator=(const OmbrelApp&) = delete;

  // Opens the library window, the first scene.
  void buildScenes();
  // Listens for other copies on the instance channel; only the copy holding the lock does.
  void listen();
  // What another copy handed over: come forward, then the links.
  void received(const InstanceChannel::Message& message);
  // A link opened in the app, from the command line or another copy.
  void openLink(const std::string& url);
  // Whether closing the last window ends the app: not while work runs or games play.
  bool quitsAfterLastWindow();

  std::shared_ptr<AppModel> model();
  SceneRegistry& scenes() { return *scenes_; }

 private:
  Setup setup_;
  std::shared_ptr<AppModel> model_;
  std::unique_ptr<SceneRegistry> scenes_;
  std::unique_ptr<InstanceChannel::Listener> listener_;
};

}  // namespace ombrel
