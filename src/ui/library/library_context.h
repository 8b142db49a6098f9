// What every view of one library window is made with: the snapshots to read, the model whose
// closures the buttons call, and the window's interface state. The window root owns the
// state; the store and the model outlive the window.
#pragma once

#include <memory>

namespace ombrel {

class AppModel;
class LibraryUIState;
class ViewStore;

struct LibraryContext {
  // The interface's copy of the published view state; views read it and follow `changed`.
  ViewStore* views = nullptr;
  std::shared_ptr<AppModel> model;
  LibraryUIState* ui = nullptr;
};

}  // namespace ombrel
