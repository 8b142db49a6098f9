// The first run's pages over the library window: where the app runs from, welcome, the
// machine check, the game sources and the set-up page, whose work goes on in the background.
// The page follows the view state's onboarding step; each page's button moves the model on.
// Main thread only.
#pragma once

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

class QVBoxLayout;
class QCheckBox;

namespace ombrel {

class AppModel;
class KitButton;

class OnboardingView final : public QWidget {
 public:
  struct Calls {
    // Moves onboarding to a step.
    std::function<void(OnboardingState)> step;
    // Reads this computer's facts again.
    std::function<void()> checkComputer;
    // Ends onboarding with the chosen sources: their set-up starts in the background.
    std::function<void(const std::set<OnboardingSource>&)> finish;
    // The folder the app runs from.
    std::function<std::string()> appFolder;
    // The move step's calls, for a copy installed in a prefix of its own; without them the
    // page says where the app runs from.
    std::optional<MoveToApplicationsStep::Calls> move;

    static Calls of(const std::shared_ptr<AppModel>& model);
  };

  explicit OnboardingView(Calls calls, QWidget* parent = nullptr);
  ~OnboardingView() override;

  void apply(const ViewState& state);
  OnboardingState page() const { return page_; }
  // The page's title, as shown.
  const std::string& title() const { return title_; }
  // The sources the sources page offers, in order, and those ticked.
  const std::vector<OnboardingSource>& offered() const { return offered_; }
  const std::set<OnboardingSource>& chosen() const { return chosen_; }
  void choose(OnboardingSource source, bool on);
  // The page's main button; nullptr while it has none.
  KitButton* mainButton() const { return main_; }
  // The lines the set-up page shows for the work under way.
  const std::vector<std::string>& setupLines() const { return setupLines_; }

  static std::string sourceTitle(OnboardingSource source);
  // The sources offered for the state: the stores, a game already here, and the other Wine
  // apps.
  static std::vector<OnboardingSource> sourcesFor(const ViewState& state);
  // The machine check's lines: label and value.
  static std::vector<std::pair<std::string, std::string>> computerLines(const MacCheck& check);
  static std::vector<std::string> warningLines(const MacCheck& check);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Shown;
  void build(const ViewState& state);

  Calls calls_;
  OnboardingState page_ = OnboardingState::done;
  std::string title_;
  std::vector<OnboardingSource> offered_;
  std::set<OnboardingSource> chosen_;
  std::vector<std::string> setupLines_;
  QWidget* body_ = nullptr;
  KitButton* main_ = nullptr;
  std::unique_ptr<Shown> shown_;
};

}  // namespace ombrel
