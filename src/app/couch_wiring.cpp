#include "app/couch_wiring.h"

#include "app/quit_prompt.h"
#include "model/app_model.h"
#include "model/game_menu_rules.h"
#include "ui/couch/couch_host.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_sheet.h"

namespace ombrel {

namespace {

std::function<void()>& quitHook() {
  static std::function<void()> hook;
  return hook;
}

class AppCouchModel final : public CouchModel {
 public:
  explicit AppCouchModel(std::shared_ptr<AppModel> model) : model_(std::move(model)) {}

  bool demo() const override { return !model_ || model_->isDemo; }
  void select(const std::string& gameID) override {
    if (model_) model_->select(gameID);
  }
  void perform(const PrimaryAction& action, const std::string& gameID) override {
    if (model_) model_->perform(action, gameID);
  }
  void resolveIssue(const std::string& issueID) override {
    if (model_) model_->resolveIssue(issueID);
  }
  void answerRun(const std::string& gameID, RunVerdict verdict) override {
    if (model_) model_->answerRunQuestion(gameID, verdict);
  }
  void dismissRun(const std::string& gameID) override {
    if (model_) model_->dismissRunQuestion(gameID);
  }
  void stopWork(const std::string& gameID) override {
    if (!model_) return;
    std::shared_ptr<const ViewState> state = model_->currentView();
    if (!state) return;
    if (const GameItem* game = state->game(gameID)) GameMenu::cancel(*game, *state, *model_);
  }
  void quit() override {
    if (quitHook()) quitHook()();
  }
  bool anythingRunning() const override { return model_ && model_->isBusy(); }
  bool canReport(const std::string& gameID) const override {
    return model_ && !model_->isDemo && model_->canShareReport(gameID);
  }
  std::optional<std::string> quitReason(const ViewState& state) const override {
    if (auto prompt = QuitPrompt::make(state)) return prompt->text;
    return std::nullopt;
  }
  bool canStop(const GameItem& game, const ViewState& state) const override {
    return GameMenu::canCancel(game, state);
  }

 private:
  std::shared_ptr<AppModel> model_;
};

}  // namespace

namespace CouchWiring {

void setQuit(std::function<void()> quit) { quitHook() = std::move(quit); }

void addTo(LibraryWindowParts& parts) {
  parts.couch = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = context.model;
    LibraryUIState* ui = context.ui;
    return new CouchHost(
        context,
        [model, ui](CouchView::Inputs& inputs) {
          inputs.model = std::make_shared<AppCouchModel>(model);
          inputs.fullScreen = model && !model->isDemo;
          if (model && !model->isDemo) {
            inputs.testController = [ui](const ControllerInfo& controller) {
              ui->show(LibraryUIState::Sheet{LibraryUIState::Sheet::Palette{
                  PaletteSheet{PaletteSheet::ControllerTest{controller.id}}}});
            };
          }
        },
        parent);
  };
}

}  // namespace CouchWiring

}  // namespace ombrel
