// The add-game sheet: shows the flow's step with its controls and asks the file picker for
// installers, folders and programs. It owns the flow while it is open.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "model/add_game_hooks.h"
#include "model/ports/file_picker.h"
#include "ui/adding/add_game_flow.h"
#include "ui/library/add_game_start.h"

class QVBoxLayout;

namespace ombrel {

class AddGameSheet : public QWidget {
 public:
  struct Inputs {
    AddGameStart start;
    AddGameActions actions;
    std::shared_ptr<FilePicker> picker;
    AddGameFlow::Environment environment;
    std::function<void()> close;
    std::function<void(bool)> reportBusy;
  };

  AddGameSheet(Inputs inputs, QWidget* parent = nullptr);
  ~AddGameSheet() override;

  AddGameFlow& flow() { return *flow_; }

 private:
  void render();
  void pick(AddGameFlow::Picking what);

  Inputs in_;
  std::shared_ptr<AddGameFlow> flow_;
  QVBoxLayout* column_ = nullptr;
  bool lastBusy_ = false;
};

}  // namespace ombrel
