/*
 * Fills in the functions through which the community button, the report sheet and the came-true
 * card reach the model, the workspace and the library's UI state. The lambdas that need the model
 * hold it weakly, so a view left open doesn't keep it alive.
 */
#include "app/community_views_wiring.h"

#include <QPointer>

#include "app/help_links.h"
#include "app/vote_wiring.h"
#include "app/workspace.h"
#include "community/practice_list.h"
#include "model/app_model.h"
#include "ui/community/came_true_card.h"
#include "ui/community/community_panel.h"
#include "ui/community/report_games_sheet.h"
#include "ui/library/library_window_root.h"
#include "ui/library/window_sheets.h"
#include "ui/view_store.h"

namespace ombrel::CommunityViewsWiring {

// The button is made without a parent here, so the caller has to take it over.
CommunityButton* communityButton(const std::shared_ptr<AppModel>& model) {
  CommunityPanel::Calls calls;
  calls.demo = model->isDemo;
  calls.vote = VoteWiring::offered(model);
  calls.openURL = Workspace::through(model);
  std::weak_ptr<AppModel> weak = model;
  calls.showHelp = [weak] {
    if (auto held = weak.lock()) held->showHelp(std::nullopt, std::nullopt);
  };
  calls.contactSupport = [open = Workspace::through(model)] {
    // Without a support address the click does nothing.
    if (const std::optional<std::string> mail = HelpLinks::supportMailURL()) open(*mail);
  };
  return new CommunityButton(std::move(calls));
}

QWidget* reportGamesSheet(SheetContext& made, QWidget* host) {
  const std::shared_ptr<AppModel>& model = made.library.model;
  // No model means no sheet, so the caller must be ready for null.
  if (!model) return nullptr;
  ReportGamesSheet::Calls calls = ReportGamesSheet::Calls::of(model, made.library.ui);
  calls.practice = CommunityPractice::enabled;
  calls.openURL = Workspace::through(model);
  calls.dismiss = made.dismiss;
  return new ReportGamesSheet(std::move(calls), made.library.views, made.state.games.rows(), host);
}

// Places nothing when the window has no library widget or the model has no vote port.
void placeCameTrueSlot(LibraryWindowRoot& root, const std::shared_ptr<AppModel>& model) {
  QWidget* library = root.library();
  if (!library || !model->ports().vote) return;
  VoteCameTrueSlot::Calls calls;
  calls.vote = model->ports().vote;
  std::weak_ptr<AppModel> weak = model;
  // Gives null once the model has gone, which the card has to accept as having no state.
  calls.state = [weak]() -> std::shared_ptr<const ViewState> {
    auto held = weak.lock();
    return held ? held->currentView() : nullptr;
  };
  calls.select = [weak](const std::string& id) {
    if (auto held = weak.lock()) held->select(id);
  };
  // A plain pointer that the lambdas below keep, so the root's UI state must outlive the slot.
  LibraryUIState* ui = &root.ui();
  calls.goHome = [ui] { handleLibraryCommand(*ui, LibraryCommand::of(LibraryCommand::Kind::home)); };
  calls.openVote = [ui] {
    handleLibraryCommand(*ui, LibraryCommand::of(LibraryCommand::Kind::vote));
  };
  calls.paletteOpen = [ui] { return ui->paletteOpen(); };
  auto* slot = new VoteCameTrueSlot(std::move(calls), library);
  // The palette hides the card while it is open.
  slot->keep(ui->changes().observe([slot = QPointer<VoteCameTrueSlot>(slot)](
                                       LibraryUIState::Field field) {
    if (slot && field == LibraryUIState::Field::paletteOpen) slot->render();
  }));
}

}  // namespace ombrel::CommunityViewsWiring
