// The add-game sheet: shows the flow's step in the step frame with its controls and asks the
// file picker for installers, folders and programs. It owns the flow while it is open.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <stop_token>

#include "model/add_game_hooks.h"
#include "model/ports/file_picker.h"
#include "ui/adding/add_game_flow.h"
#include "ui/adding/import_folder_menu.h"
#include "ui/library/add_game_start.h"

class QAbstractButton;

namespace ombrel {

class ElapsedTime;
class ViewStore;

class AddGameSheet : public QWidget {
 public:
  static constexpr int sheetWidth = 640;
  static constexpr int sheetHeight = 520;

  struct Inputs {
    AddGameStart start;
    AddGameActions actions;
    std::shared_ptr<FilePicker> picker;
    AddGameFlow::Environment environment;
    std::function<void()> close;
    std::function<void(bool)> reportBusy;
    // The published view state: Steam's readiness and the added game's tag. None reads as an
    // empty view state.
    ViewStore* views = nullptr;
    // Shows the game's settings in place of this sheet.
    std::function<void(const std::string& gameID)> openSettings;
  };

  AddGameSheet(Inputs inputs, QWidget* parent = nullptr);
  ~AddGameSheet() override;

  AddGameFlow& flow() { return *flow_; }
  // The elapsed time of a running installer; null on other steps.
  ElapsedTime* elapsed() const { return elapsed_; }
  // The menu of apps under "Bring from another app" while it is open.
  ImportFolderMenu* folderMenu() const;

 private:
  void render();
  void pick(AddGameFlow::Picking what);
  QWidget* chooser();
  QWidget* done();
  QWidget* programs();
  QWidget* nameStep();
  QWidget* running();
  QWidget* bringOver();
  QWidget* lookingInFolder();
  QWidget* nothingInFolder();
  void toggleFolderMenu(QWidget* row);
  QWidget* steamSetup();
  QWidget* steamFind();
  QWidget* placeholder(const std::string& title);
  void closeSheet();
  void tick();

  Inputs in_;
  std::shared_ptr<AddGameFlow> flow_;
  QWidget* frame_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  QAbstractButton* default_ = nullptr;
  // What Return does where it isn't the default button's.
  std::function<void()> submit_;
  ElapsedTime* elapsed_ = nullptr;
  // Whether the running step speaks of the installer's window (else of the preparing).
  bool installerShown_ = false;
  std::stop_source ticking_;
  PopoverHolder<ImportFolderMenuWindow> folderMenu_;
  bool lastBusy_ = false;
  bool closing_ = false;
};

}  // namespace ombrel
