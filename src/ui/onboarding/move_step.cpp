/*
 * Offers to move the running app into Applications, or to open a copy already there, and then
 * quits. A plan, given by the caller or read on a worker thread, decides the notice and whether
 * the main button leads to openCopy or startMove. Worker results are posted back to the step's own
 * thread, so its members change only there, and update() then rebuilds the notices and the
 * button's label. moving_ is set from the press on and cleared only when a move fails.
 */
#include "ui/onboarding/move_step.h"

#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/link_button.h"
#include "ui/kit/notice.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

std::string name() { return std::string(Brand::name); }

}  // namespace

MoveToApplicationsStep::Calls MoveToApplicationsStep::Calls::live(bool isDemo,
                                                                  std::function<void()> quit) {
  Calls calls;
  calls.isDemo = isDemo;
  calls.plan = [] { return AppLocation::plan(); };
  calls.move = [] { AppLocation::moveToApplications(); };
  calls.openInstalled = [](const std::filesystem::path& prefix) { AppLocation::relaunch(prefix); };
  calls.quit = std::move(quit);
  return calls;
}

MoveToApplicationsStep::MoveToApplicationsStep(Calls calls,
                                               std::optional<AppLocation::Plan> fixedPlan,
                                               QWidget* parent)
    : QWidget(parent), calls_(std::move(calls)), fixed_(fixedPlan.has_value()),
      plan_(std::move(fixedPlan)) {
  setObjectName(QStringLiteral("move-step"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(int(Space::m));
  PrimaryButtonStyle style;
  // Made without a parent, because the page takes the buttons from actions(). The QPointer members
  // turn null if the page deletes them before the step goes.
  main_ = new PrimaryButton(QString(), style);
  QObject::connect(main_, &QAbstractButton::clicked, this, [this] { pressMain(); });
  quit_ = new LinkButton(QString::fromStdString(localized("Quit")),
                         FontToken{13, FontWeight::medium, FontDesign::standard},
                         [this] { pressQuit(); });
  // Gives the button its label before the plan is known; the plan's arrival calls it again.
  update();
  if (!fixed_ && !calls_.isDemo && calls_.plan) {
    // The worker gets its own copy of the closure and so doesn't touch calls_ from its thread.
    offMain([this, read = calls_.plan] {
      AppLocation::Plan found = read();
      QMetaObject::invokeMethod(
          this,
          [this, found = std::move(found)] {
            if (fixed_) return;
            plan_ = found;
            update();
          },
          Qt::QueuedConnection);
    });
  }
}

MoveToApplicationsStep::~MoveToApplicationsStep() {
  // A move under way finishes before the step goes; its answer is then dropped.
  if (worker_.joinable()) worker_.join();
  // The page may never have taken the buttons.
  if (main_ && !main_->parent()) delete main_.data();
  // A button with a parent is deleted by that parent, and a null pointer means it is already gone;
  // only one that was never taken is deleted here.
  if (quit_ && !quit_->parent()) delete quit_.data();
}

std::string MoveToApplicationsStep::title() {
  return localized("Move %@ to Applications", "", {name()});
}

std::string MoveToApplicationsStep::message() {
  return localized("%@ runs from your Applications folder so it can update itself. It copies "
                   "itself there and opens again.",
                   "", {name()});
}

std::optional<std::string> MoveToApplicationsStep::planNotice(const AppLocation::Plan& plan) {
  if (plan.installed)
    return localized("%@ %@ is already in Applications. Open that copy, and this one can go.", "",
                     {name(), plan.installed->version});
  // Reached only without an installed copy, which goes first just as in pressMain. Of several
  // replaced copies the first one's version is named.
  if (!plan.replaces.empty())
    return localized("The older %@ %@ in Applications goes to the Trash when this copy takes its "
                     "place. Nothing you set up is stored inside the app, so it all stays.",
                     "", {name(), plan.replaces.front().version});
  return std::nullopt;
}

std::string MoveToApplicationsStep::failureText(const std::exception& error) {
  // The errors that carry a message for the player are tried first. Another exception, such as one
  // from the standard library, gets the general copy-failed text instead of its own.
  if (const auto* failure = dynamic_cast<const AppLocation::MoveFailure*>(&error))
    return failure->message();
  if (const auto* own = dynamic_cast<const OmbrelError*>(&error)) return own->message();
  return AppLocation::description(AppLocation::MoveError::copyFailed);
}

std::vector<QWidget*> MoveToApplicationsStep::actions() const { return {main_, quit_}; }
KitButton* MoveToApplicationsStep::mainButton() const { return main_; }
KitButton* MoveToApplicationsStep::quitButton() const { return quit_; }

std::vector<std::string> MoveToApplicationsStep::notices() const {
  std::vector<std::string> shown;
  if (plan_)
    if (auto notice = planNotice(*plan_)) shown.push_back(*notice);
  if (failure_) shown.push_back(*failure_);
  return shown;
}

void MoveToApplicationsStep::update() {
  // The front item is taken until the layout is empty and returns null. The layout gives up the
  // item but doesn't delete its widget, so both are disposed of here.
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Hidden at once: a notice going later must not show under its successor.
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  auto add = [this](const std::string& text, Notice::Tone tone) {
    column_->addWidget(new Notice({.message = text, .tone = tone}, this), 0, Qt::AlignLeft);
  };
  if (plan_)
    if (auto notice = planNotice(*plan_)) add(*notice, Notice::Tone::info);
  if (failure_) add(*failure_, Notice::Tone::warning);
  // An installed copy decides the label even while moving_ is set, so opening it never reads
  // "Copying…".
  const bool installed = plan_ && plan_->installed;
  const std::string label = installed ? localized("Open %@ in Applications", "", {name()})
                            : moving_ ? localized("Copying…")
                                      : localized("Move to Applications");
  if (main_) {
    main_->setText(QString::fromStdString(label));
    main_->setAccessibleName(QString::fromStdString(label));
    main_->setEnabled(!moving_);
  }
}

void MoveToApplicationsStep::pressMain() {
  // The button is disabled during a move, but pressMain is public and can be called without it, so
  // the flag is checked here too.
  if (calls_.isDemo || moving_) return;
  if (plan_ && plan_->installed) return openCopy();
  startMove();
}

void MoveToApplicationsStep::pressQuit() {
  if (!calls_.isDemo && calls_.quit) calls_.quit();
}

void MoveToApplicationsStep::startMove() {
  moving_ = true;
  // The last failure's notice goes as soon as a new try starts.
  failure_.reset();
  update();
  offMain([this, move = calls_.move] {
    std::optional<std::string> failed;
    // Caught on the worker, because an exception that leaves a thread's function ends the process.
    // Only the text travels back.
    try {
      // A missing closure counts as a failed copy; otherwise the step would quit the app without
      // having moved it.
      if (!move) throw AppLocation::MoveFailure(AppLocation::MoveError::copyFailed);
      move();
    } catch (const std::exception& error) {
      failed = failureText(error);
    }
    QMetaObject::invokeMethod(
        this,
        [this, failed] {
          if (!failed) {
            // The page reads "Copying…" until the app is gone.
            if (calls_.quit) calls_.quit();
            return;
          }
          failure_ = failed;
          // Cleared before update(), which enables the button again for another try.
          moving_ = false;
          update();
        },
        Qt::QueuedConnection);
  });
}

// Needs a plan with an installed copy, which pressMain has checked. The start of that copy is
// arranged before quit, while this process still runs.
void MoveToApplicationsStep::openCopy() {
  moving_ = true;
  update();
  // The app is about to end: moving_ stays.
  if (calls_.openInstalled) calls_.openInstalled(plan_->installed->url);
  if (calls_.quit) calls_.quit();
}

void MoveToApplicationsStep::offMain(std::function<void()> work) {
  // One piece of work at a time: a move pressed while the plan is still being read waits here
  // until the reading ends.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([work = std::move(work)] { work(); });
}

}  // namespace ombrel
