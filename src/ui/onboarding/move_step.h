// The onboarding's move step, for a copy that runs from a read-only or image mount: it offers
// to copy the app into the Applications folder of the home and start it again from there, or
// to open a copy at least as new that is already there. Either way this process then quits.
// The step is its notices (the content of the page) and its two buttons (the page's
// actions); it keeps the player from starting two moves and shows a failed one. Main thread
// only; the plan and the move run on the step's own worker.
#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/app_location.h"

class QVBoxLayout;

namespace ombrel {

class KitButton;
class PrimaryButton;

class MoveToApplicationsStep final : public QWidget {
 public:
  struct Calls {
    // Runs off the main thread.
    std::function<AppLocation::Plan()> plan;
    // The move; throws what it can't do. Runs off the main thread.
    std::function<void()> move;
    // Arranges for the copy to start once this process has ended.
    std::function<void(const std::filesystem::path& prefix)> openInstalled;
    std::function<void()> quit;
    bool isDemo = false;

    // The running copy's plan and move and its relaunch, with the app's quit.
    static Calls live(bool isDemo, std::function<void()> quit);
  };

  MoveToApplicationsStep(Calls calls, std::optional<AppLocation::Plan> fixedPlan,
                         QWidget* parent = nullptr);
  ~MoveToApplicationsStep() override;

  static std::string title();
  static std::string message();
  // The plan's notice: the copy already there, or the older one the move replaces.
  static std::optional<std::string> planNotice(const AppLocation::Plan& plan);
  // The failure notice's text for an error of the move.
  static std::string failureText(const std::exception& error);

  // The plan in effect: the fixed one, else the one read.
  const std::optional<AppLocation::Plan>& plan() const { return plan_; }
  bool moving() const { return moving_; }
  const std::optional<std::string>& failure() const { return failure_; }
  // The page's actions, in order: the main button, then Quit. The page takes them.
  std::vector<QWidget*> actions() const;
  KitButton* mainButton() const;
  KitButton* quitButton() const;
  // The notices shown, in order.
  std::vector<std::string> notices() const;

  void pressMain();
  void pressQuit();

 private:
  void update();
  void startMove();
  void openCopy();
  // Runs `work` on the step's worker; `done` runs on the main thread while the step lives.
  void offMain(std::function<void()> work);

  Calls calls_;
  bool fixed_ = false;
  std::optional<AppLocation::Plan> plan_;
  bool moving_ = false;
  std::optional<std::string> failure_;
  QVBoxLayout* column_ = nullptr;
  QPointer<PrimaryButton> main_;
  QPointer<KitButton> quit_;
  std::jthread worker_;
};

}  // namespace ombrel
