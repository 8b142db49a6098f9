// The first run's flow over the library window: where the app runs from, welcome, the
// machine check, the game sources and the set-up page, whose work goes on in the background,
// in front of the drifting cover wall. The flow moves between the welcome, machine and
// sources pages on its own; the model learns of it only when onboarding ends, and a change
// of the model's step always wins. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/mac_check.h"
#include "model/view/onboarding_source.h"
#include "model/view/view_state.h"
#include "ui/onboarding/move_step.h"
#include "ui/onboarding/onboarding_logic.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class AppModel;
class KitButton;
class NotificationAskServices;
class OnboardingLink;
class OnboardingStage;

class OnboardingView final : public QWidget {
 public:
  struct Calls {
    // Moves the model's onboarding to a step.
    std::function<void(OnboardingState)> step;
    // Reads this computer's facts again.
    std::function<void()> checkComputer;
    // Installs the 64-bit Windows support, or brings its prompt back.
    std::function<void()> installRosetta;
    // Ends onboarding with the chosen sources: their set-up starts in the background.
    std::function<void(const std::set<OnboardingSource>&)> finish;
    // The folder the app runs from.
    std::function<std::string()> appFolder;
    // The move step's calls, for a copy installed in a prefix of its own; without them the
    // page says where the app runs from.
    std::optional<MoveToApplicationsStep::Calls> move;
    // The move step's plan when it is fixed, as in a scene; otherwise the step reads it.
    std::optional<AppLocation::Plan> movePlan;
    // Opens a web page in the browser.
    std::function<void(const std::string& url)> openURL;
    std::function<void(Store)> openStore;
    std::function<void(Store)> bringStoreToFront;
    std::function<void(const std::string& issueID)> resolveIssue;
    std::function<void()> showLogs;
    std::function<void(const std::string& topic)> showHelp;
    std::function<void(const Issue&)> exportDiagnostics;
    // Why a store can't be set up now; none while nothing stands in the way.
    SourcesStep::BlockingIssue blockingIssue;
    // The notification question's answers; without them it never shows.
    std::shared_ptr<NotificationAskServices> notifications;
    bool isDemo = false;

    // The model's calls; the move step quits through `quit`, the app's quit controller.
    static Calls of(const std::shared_ptr<AppModel>& model, std::function<void()> quit = {});
  };

  explicit OnboardingView(Calls calls, std::set<OnboardingSource> chosen = {},
                          QWidget* parent = nullptr);
  ~OnboardingView() override;

  void apply(const ViewState& state);
  // The step shown: the flow's own while it has moved on, else the model's.
  OnboardingState page() const { return shown_; }
  bool forward() const { return forward_; }
  // The page's title, as shown.
  const std::string& title() const { return title_; }
  const std::set<OnboardingSource>& chosen() const { return chosen_; }
  // Toggles a source as its row does: a blocked one stays out.
  void toggle(OnboardingSource source);
  // The page's primary button; nullptr while it has none.
  KitButton* mainButton() const { return main_; }
  // Skip in the top bar, and the page's Back; nullptr where they don't show.
  OnboardingLink* skipButton() const;
  QWidget* backButton() const;
  OnboardingStage* stage() const { return stage_; }
  // The rows the set-up page shows.
  const std::vector<SetupStep::Row>& setupRows() const { return setupRows_; }

  // The Skip of the top bar: on the move page it only shows the welcome; elsewhere it ends
  // onboarding without setting anything up.
  void skip();
  // Moves the flow to a step on its own.
  void go(OnboardingState target);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Inputs;
  void rebuild();
  QWidget* buildPage();
  QWidget* movePage();
  QWidget* welcomePage();
  QWidget* macPage();
  QWidget* sourcesPage();
  QWidget* setupPage();
  void setUp();
  void prune();
  void showPage(QWidget* page, bool animate);
  std::function<void()> backAction() const;

  Calls calls_;
  ViewState state_;
  std::optional<OnboardingState> modelStep_;
  std::optional<OnboardingState> override_;
  OnboardingState shown_ = OnboardingState::done;
  bool forward_ = true;
  std::set<OnboardingSource> chosen_;
  bool askedForRosetta_ = false;
  bool arrived_ = false;
  std::unique_ptr<Inputs> built_;
  std::optional<std::set<OnboardingSource>> foundKeys_;
  std::optional<std::set<OnboardingSource>> blockedKeys_;
  std::string title_;
  std::vector<SetupStep::Row> setupRows_;

  OnboardingStage* stage_ = nullptr;
  OnboardingLink* skip_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* holder_ = nullptr;
  QVBoxLayout* holderLayout_ = nullptr;
  QPointer<QWidget> page_;
  KitButton* main_ = nullptr;
  QPointer<QWidget> transition_;
};

}  // namespace ombrel
