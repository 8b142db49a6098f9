/*
 * Builds the library window's couch part and the palette's way to the Play on TV card. When the
 * window makes its couch view, addTo's factory creates a CouchHost and fills its inputs with an
 * AppCouchModel, which forwards the view's actions to the app model, and with a settings source
 * that reads games and screen facts on request. Quitting takes a separate path: it runs the hook
 * stored by setQuit, which is shared by the whole process.
 */
#include "app/couch_wiring.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "app/quit_prompt.h"
#include "model/app_model.h"
#include "model/game_menu_rules.h"
#include "ui/couch/couch_host.h"
#include "ui/couch/couch_play_on_tv.h"
#include "ui/library/library_window_root.h"
#include "ui/library/palette_services.h"
#include "ui/library/palette_sheet.h"
#include "ui/settings/couch_settings_rules.h"

namespace ombrel {

namespace {

// A static inside a function is made on first use, so setQuit can store the hook at any point of
// start-up.
std::function<void()>& quitHook() {
  static std::function<void()> hook;
  return hook;
}

// Accepts a null app model: the commands that need it then do nothing, anythingRunning and
// canReport answer false, and demo answers true.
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
    // The game and the state handed to cancel must come from one snapshot; holding it here also
    // keeps the game pointer valid during the call.
    std::shared_ptr<const ViewState> state = model_->currentView();
    if (!state) return;
    if (const GameItem* game = state->game(gameID)) GameMenu::cancel(*game, *state, *model_);
  }
  void quit() override {
    // Does nothing until setQuit has stored a hook.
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
  void setGameSetting(GameSettingKey key, const GameSettingValue& value,
                      const std::string& gameID) override {
    if (model_) model_->setGameSetting(key, value, gameID);
  }

 private:
  std::shared_ptr<AppModel> model_;
};

// The first screen's facts, as the settings sheet reads them.
GameSettingsContext screenContext() {
  // These values stay as they are when Qt reports no primary screen.
  GameSettingsContext context = GameSettingsContext::withoutScreen();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    context.fullscreenArea = {double(screen->geometry().width()), double(screen->geometry().height())};
    // Rounded to a whole rate and kept at 1 or more: 59.94 Hz becomes 60, and a reported 0 becomes
    // 1.
    context.displayRate = std::max<std::int64_t>(1, std::llround(screen->refreshRate()));
    const double scale = screen->devicePixelRatio();
    // Qt's sizes are in logical pixels, so the scale turns them into physical ones: 1536 × 864 at
    // 1.25 gives 1920 × 1080. The full-screen area above stays logical.
    context.display = Resolution{std::llround(screen->size().width() * scale),
                                 std::llround(screen->size().height() * scale)};
  }
  return context;
}

std::shared_ptr<const CouchSettingsSource> liveSettings(std::shared_ptr<AppModel> model) {
  if (!model) return nullptr;
  SnapshotCouchSettings::Inputs inputs;
  // The lambdas share ownership of the model, so it lives at least as long as the source that
  // calls them.
  inputs.snapshot = [model](const std::string& gameID) { return model->settingsFacts(gameID); };
  // The function is passed, not its result, so the screen is read when the source asks and not
  // once at set-up.
  inputs.context = screenContext;
  inputs.game = [model](const std::string& gameID) -> std::optional<GameItem> {
    std::shared_ptr<const ViewState> state = model->currentView();
    const GameItem* game = state ? state->game(gameID) : nullptr;
    // Returned as a copy, since the pointer is good only while the snapshot held in this lambda
    // lives.
    return game ? std::optional(*game) : std::nullopt;
  };
  return std::make_shared<SnapshotCouchSettings>(std::move(inputs));
}

}  // namespace

namespace CouchWiring {

void setQuit(std::function<void()> quit) { quitHook() = std::move(quit); }

void addTo(LibraryWindowParts& parts, PaletteServices& palette) {
  palette.playOnTV = [](LibraryUIState& ui) { CouchPlayOnTV::show(ui); };
  parts.couch = [](LibraryContext& context, QWidget* parent) -> QWidget* {
    std::shared_ptr<AppModel> model = context.model;
    LibraryUIState* ui = context.ui;
    return new CouchHost(
        context,
        [model, ui](CouchView::Inputs& inputs) {
          inputs.model = std::make_shared<AppCouchModel>(model);
          inputs.settings = liveSettings(model);
          inputs.fullScreen = model && !model->isDemo;
          // In a demo, or without a model, testController stays unset.
          if (model && !model->isDemo) {
            // Holds the window's state as a plain pointer, so that state must outlive the couch
            // view's inputs.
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
