// An add-game sheet over canned answers whose jobs run at once and answer on a queue of its
// own, for pictures of the sheet's steps.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "base/main_queue.h"
#include "library/adding/fixture_add_game_service.h"
#include "model/view/view_state.h"
#include "ui/adding/add_game_sheet.h"

namespace ombrel {

class ViewStore;

class DemoAddGameSheet : public QWidget {
 public:
  struct Setup {
    std::vector<ImportCandidateItem> candidates{};
    std::vector<ProgramCandidate> programs{};
    ImportFolderItems inFolder{};
    // Jobs never answer: the sheet stays on the step that started them.
    bool jobsHang = false;
    AddGameStart start = AddGameStart::chooser();
    ViewState state{};
    std::vector<SteamGameResult> steamResults{};
  };
  DemoAddGameSheet(Setup setup, QWidget* parent);
  ~DemoAddGameSheet() override;

  AddGameSheet& sheet() { return *sheet_; }
  AddGameFlow& flow() { return sheet_->flow(); }
  const AddGameActions& actions() const { return actions_; }
  // Applies the answers the jobs left.
  void settle() { queue_.drain(); }
  // Presses the sheet's button of that name, then applies what it started.
  void press(const char* name);

 private:
  ManualMainQueue queue_;
  AddGameActions actions_;
  ViewStore* views_ = nullptr;
  AddGameSheet* sheet_ = nullptr;
};

}  // namespace ombrel
