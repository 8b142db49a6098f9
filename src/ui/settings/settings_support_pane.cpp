/*
 * Builds the Support pane, opens the sheet that removes the app, and watches whether the running
 * store clients are logging. The pane shows the snapshot in shown_, which has to be filled first;
 * clicks go to the model or to the callbacks in in_. The watch starts when the pane is built or
 * the window is shown, and ends when it is hidden. Each reading runs in the background, comes back
 * through the main queue and schedules a refresh if the answers changed. Every start and end of
 * the watch raises watchRun_, which is how late results are told apart.
 */
#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/main_queue.h"
#include "base/paths.h"
#include "bottles/bottle.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/help_topics.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_form_parts.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/support_status.h"

namespace ombrel {

using namespace settings_form;

// ---- Support.

void SettingsWindow::removeApp() {
  // While a removal is under way no second sheet opens. The facts may not have been gathered yet,
  // so the pointer is tested first.
  if (shown_ && shown_->support.removing) return;
  QPointer<SettingsWindow> self(this);
  present(new RemoveAppSheet({.model = in_.model,
                              .dismiss =
                                  [self] {
                                    // Presenting nothing takes the sheet down again.
                                    if (self) self->present(nullptr);
                                  },
                              .openURL = in_.openURL,
                              .background = in_.background,
                              .measure = {}}));
}

void SettingsWindow::buildStatus(QVBoxLayout& form) {
  namespace Lines = SupportStatusLines;
  std::weak_ptr<AppModel> weak = in_.model;
  const bool demo = in_.model->isDemo;
  SettingsGroup* rows = group(form, localized("Status"));
  // The app and its update.
  const Lines::Look app = Lines::updateLook(shown_->update);
  // Stays null unless the updater is running, and statusRow then leaves out the control. Whether
  // the button can be pressed is settled at build time, so it takes a new build to change.
  QuietButton* check = nullptr;
  if (in_.model->updates && in_.model->updates->isRunning()) {
    check = rowButton(localized("Check for Updates"));
    check->setEnabled(in_.model->updates->canCheck());
    QObject::connect(check, &QAbstractButton::clicked, this, [weak] {
      if (auto model = weak.lock()) model->checkForUpdates();
    });
  }
  rows->add(statusRow(app, std::string(Brand::name) + " " + in_.versionLine, check, rows));
  // The engine, with the way to its pane.
  const Issue* issue = Lines::engineIssue(shown_->issues);
  // Put together from the same snapshot as the rest of the pane, so the dot and the sentence of
  // the engine row describe the same moment.
  EngineInfo engine;
  engine.version = shown_->engineVersion;
  engine.previousVersion = shown_->previousEngine;
  engine.usingPrevious = shown_->usingPrevious;
  auto* open = rowButton(SettingLink::settings(SettingsRow::engine).openTitle());
  // In the demo the button is shown but does nothing. Otherwise the router has to be told first,
  // because followRouter goes where the router points.
  QObject::connect(open, &QAbstractButton::clicked, this, [this, demo] {
    if (demo) return;
    in_.router->show(SettingsRow::engine);
    followRouter();
  });
  rows->add(statusRow(Lines::engineLook(engine, issue), Lines::engineText(engine), open, rows));
  const auto [listLook, listText] = Lines::gameListLine(shown_->support.catalogRevision,
                                                              shown_->support.catalogRead);
  rows->add(statusRow(listLook, listText, nullptr, rows));
  // The stores the player uses.
  for (Store store : Lines::shownStores(shown_->stores)) {
    const StoreItem* item = Lines::item(shown_->stores, store);
    const Lines::Look look = Lines::storeLook(item);
    const std::string text = Lines::storeText(store, item);
    // Only Steam can be repaired, and only once it is set up. The null test has to come before the
    // state is read, since item may be missing.
    const bool repairable = store == Store::steam && item &&
                            !std::holds_alternative<StoreItem::State::NotSetUp>(item->state.value);
    if (!repairable) {
      rows->add(statusRow(look, text, nullptr, rows));
      continue;
    }
    // The demo shows no blocker, whatever the snapshot holds.
    const std::optional<std::string> blocker = demo ? std::nullopt : shown_->repairBlocker;
    // Not null only while a repair is running. It points into shown_, so it is used during this
    // build and not kept in a callback.
    const auto* working = std::get_if<SupportStatus::Working>(&shown_->support.steamRepair);
    // Made without a parent; statusRow adopts it at the end of this round of the loop.
    auto* below = new QWidget;
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(16, 0, 0, 0);
    belowLayout->setSpacing(2);
    belowLayout->addWidget(textLine(Lines::repairText(shown_->support.steamRepair, blocker),
                                    FontToken{12, FontWeight::regular, FontDesign::standard},
                                    Brand::stoneColor, below));
    if (working) {
      auto* progress = new ProgressLine(working->fraction, below);
      progress->setMaximumWidth(260);
      belowLayout->addWidget(progress);
    }
    auto* repair = rowButton(localized("Repair Steam"));
    // Three things hold the button back: a blocker, a repair already running, and other work on
    // Steam that hasn't finished.
    repair->setEnabled(!blocker && !working && shown_->steamWork.empty());
    QObject::connect(repair, &QAbstractButton::clicked, this, [weak] {
      if (auto model = weak.lock()) model->repairSteam();
    });
    rows->add(statusRow(look, text, repair, rows, below));
  }
  // Reads everything again.
  auto* footerRow = new QWidget(form.parentWidget());
  auto* footerLayout = new QHBoxLayout(footerRow);
  footerLayout->setContentsMargins(10, 4, 4, 0);
  footerLayout->setSpacing(int(Space::s));
  if (shown_->feedLine)
    footerLayout->addWidget(textLine(*shown_->feedLine,
                                     FontToken{11.5, FontWeight::regular, FontDesign::standard},
                                     Color::ash, footerRow));
  // The stretch keeps the button at the trailing edge even when there is no feed line before it.
  footerLayout->addStretch(1);
  auto* again = rowButton(localized("Check Now"));
  again->setObjectName(QStringLiteral("checkNow"));
  again->setToolTip(QString::fromStdString(
      localized("Reads the status again and looks for engine and game list updates.")));
  QObject::connect(again, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->refreshSupportStatus();
  });
  footerLayout->addWidget(again);
  form.addWidget(footerRow);
}

void SettingsWindow::buildSupport(QVBoxLayout& form) {
  std::weak_ptr<AppModel> weak = in_.model;
  const bool demo = in_.model->isDemo;
  const std::string name = Brand::name;
  // Shared by the links below. It does nothing in the demo, without a handler or for an empty
  // address. The connections copy it, and the window pointer inside stays good because the window
  // is also their context object.
  const auto openURL = [this, demo](const std::string& address) {
    if (!demo && in_.openURL && !address.empty()) in_.openURL(address);
  };
  buildStatus(form);

  // An empty title makes a group that is set apart without a heading.
  SettingsGroup* rows = group(form, {});
  auto* help = rowButton(localized("Open Help"));
  QObject::connect(help, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->showHelp(std::nullopt, std::nullopt);
  });
  rows->add(new SettingsFormRow(
      localized("%@ Help", "", {name}),
      localized("A page for every problem %@ can show and how to fix it, and for how some "
                "settings work. Works without an internet connection.",
                "", {name}),
      help));
  auto* website = rowButton(localized("Open Website"));
  QObject::connect(website, &QAbstractButton::clicked, this,
                   [openURL] { openURL(Brand::gamesPage()); });
  rows->add(new SettingsFormRow(localized("What Runs on %@", "", {name}),
                                localized("Which games run, which don’t yet, and why."), website));

  rows = group(form, {});
  // An address that is empty or nothing but white space leaves the whole row out.
  if (std::string_view(Brand::communityChat).find_first_not_of(" \t\n") != std::string_view::npos) {
    auto* join = rowButton(localized("Join Our Discord"));
    QObject::connect(join, &QAbstractButton::clicked, this,
                     [openURL] { openURL(Brand::communityChat); });
    rows->add(new SettingsFormRow(
        localized("%@ Community", "", {name}),
        localized("Ask other players, get help, share how your games run and hear news first, "
                  "on Discord."),
        join));
  }
  const std::optional<std::string> played = shown_->selectedPlayed;
  std::optional<std::string> playedTitle;
  // The snapshot holds only an id, and the current view may no longer know it. The row then falls
  // back to its general sentence, while the report still carries the id. The local shared pointer
  // keeps the view alive while game points into it.
  if (played) {
    const std::shared_ptr<const ViewState> view = in_.model->currentView();
    if (const GameItem* game = view->game(*played)) playedTitle = game->title;
  }
  auto* report = rowButton(localized("Report How a Game Runs…"));
  // The id is copied at build time, so the report is about the game the row names, even if another
  // was picked since.
  QObject::connect(report, &QAbstractButton::clicked, this, [this, played, demo] {
    if (!demo && in_.requestLibrary) in_.requestLibrary(LibraryCommand::reportGame(played));
  });
  rows->add(new SettingsFormRow(
      localized("Report How a Game Runs"),
      playedTitle ? localized("Asks how %@ ran, in the library window. You can send your answer "
                              "or e-mail it.",
                              "", {*playedTitle})
                  : localized("Lists the games you played, in the library window, to answer for "
                              "each."),
      report));
  auto* contact = rowButton(localized("Contact Support…"));
  QObject::connect(contact, &QAbstractButton::clicked, this, [this] {
    if (in_.contactSupport && !in_.model->isDemo) in_.contactSupport();
  });
  rows->add(new SettingsFormRow(localized("Contact Support"), Brand::supportAddress, contact));

  rows = group(form, {});
  auto* exportButton = rowButton(localized("Export Diagnostics…"));
  exportButton->setEnabled(!shown_->busy);
  QObject::connect(exportButton, &QAbstractButton::clicked, this, [weak] {
    if (auto model = weak.lock()) model->exportDiagnostics();
  });
  rows->add(new SettingsFormRow(
      localized("Diagnostics"),
      localized("Saves logs and a short system summary to send with a support request. No account "
                "details; your home folder is masked."),
      exportButton));
  auto* logs = rowButton(localized("Show Logs"));
  QObject::connect(logs, &QAbstractButton::clicked, this, [weak] {
    auto model = weak.lock();
    if (model && !model->isDemo) model->showLogs();
  });
  rows->add(new SettingsFormRow(
      localized("Logs"), localized("The logs %@ keeps on this computer.", "", {name}), logs));
  auto* preset = new QComboBox;
  preset->setAccessibleName(QString::fromStdString(localized("Logging for support")));
  // Off has to stay first: index 0 is what gets selected below when there is no plan.
  preset->addItem(QString::fromStdString(localized("Off")), QString());
  // Each item keeps the preset's raw value beside its title. The title is only for reading; the
  // raw value finds the item for the running plan and turns a choice back into a preset.
  for (DebugPreset each : debug_preset::allCases())
    preset->addItem(QString::fromStdString(presetTitle(each)),
                    QString::fromUtf8(rawValue(each).data()));
  const std::optional<DebugLoggingPlan>& plan = shown_->plan;
  preset->setCurrentIndex(plan ? preset->findData(QString::fromUtf8(rawValue(plan->preset).data()))
                               : 0);
  // This signal comes only from a choice by the player, not from setCurrentIndex, so showing the
  // running plan never sets it again. It also comes when the item already shown is chosen once
  // more.
  QObject::connect(preset, &QComboBox::activated, preset, [weak, preset](int index) {
    auto model = weak.lock();
    if (!model) return;
    model->setDebugPreset(debug_preset::fromRaw(preset->itemData(index).toString().toStdString()));
  });
  std::string planText =
      localized("Extra logs for a few sessions, to send with a support request.");
  if (plan) {
    // The last session has its own sentence, as the plural would read wrongly. With 3 left, the
    // number fills the second placeholder: "on for 3 more sessions".
    planText = plan->sessionsLeft == 1
                   ? localized("%@ is on for one more session. It turns itself off after that.", "",
                               {presetTitle(plan->preset)})
                   : localized("%@ is on for %@ more sessions. It turns itself off after that.", "",
                               {presetTitle(plan->preset), std::to_string(plan->sessionsLeft)});
  }
  auto* logging = new SettingsFormRow(localized("Logging for support"), planText, preset,
                                      SettingsRow::debugLogging);
  // Empty until the first reading has landed, so a freshly opened pane has no notes and gets them
  // with a later refresh.
  for (const std::string& sessionNote : sessionNotes(plan.has_value(), shown_->sessions))
    logging->addLine(textLine(sessionNote, FontToken{12, FontWeight::regular, FontDesign::standard},
                              Color::foil, logging));
  rows->add(logging);
  auto* helpRow = new QWidget(form.parentWidget());
  auto* helpLayout = new QHBoxLayout(helpRow);
  helpLayout->setContentsMargins(0, 4, 4, 0);
  helpLayout->addStretch(1);
  helpLayout->addWidget(new HelpMarkButton(localized("logging for support"), [weak] {
    if (auto model = weak.lock())
      model->showHelp(std::string(HelpTopics::loggingPresets), std::nullopt);
  }));
  form.addWidget(helpRow);

  rows = group(form, {});
  auto* remove =
      new TextActionButton(QString::fromStdString(localized("Remove %@…", "", {name})), true);
  remove->setObjectName(QStringLiteral("removeApp"));
  remove->setAccessibleDescription(QString::fromStdString(
      localized("Opens a confirmation first. Nothing moves until you confirm.")));
  // The same condition removeApp tests. It is tested again there because the snapshot may have
  // changed between this build and the click.
  remove->setEnabled(!shown_->support.removing);
  QObject::connect(remove, &QAbstractButton::clicked, this, [this] { removeApp(); });
  rows->add(new SettingsFormRow(
      localized("Remove %@", "", {name}),
      localized("Moves %@ and what it installed to the Trash, then quits. You choose whether your "
                "games stay.",
                "", {name}),
      remove));
  // Every build of the pane ends here, also those the watch itself brought about. That is
  // harmless, since watchSessions leaves a watch alone when neither the logging nor the clients
  // changed.
  watchSessions();
}

// ---- The watch of the store sessions.

std::vector<std::string> SettingsWindow::sessionNotes(bool logging,
                                                      const std::map<Store, bool>& sessions) {
  // The map says for each store whether its running session logs; a note appears where that
  // differs from the setting. With logging turned on, a session that logs gets none and one that
  // doesn't is told to restart. With logging off it is the other way round.
  std::vector<std::string> notes;
  for (Store store : allCases<Store>()) {
    const auto found = sessions.find(store);
    // A store without a reading gets no note: unknown is not the same as not logging.
    if (found == sessions.end() || found->second == logging) continue;
    const std::string title = std::string(store::title(store));
    notes.push_back(logging ? localized("%@ started before you turned this on. It logs from its "
                                        "next restart.",
                                        "", {title})
                            : localized("%@ is still logging. It stops at its next restart.", "",
                                        {title}));
  }
  return notes;
}

// A window can be shown again without its pane being built anew, so the build alone can't be
// relied on to start the watch. Qt already counts the widget as visible when this event arrives,
// which watchSessions needs.
void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchSessions();
}

void SettingsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Without this the readings would go on every few seconds for a window nobody sees.
  endSessionWatch();
}

// Starts the watch when the Support pane is on screen, and again at once when logging was
// turned on or off or a store client started or quit; the sessions' answers change then.
void SettingsWindow::watchSessions() {
  // A pane built before the window is on screen stops here; showEvent then starts the watch.
  if (in_.model->isDemo || pane_ != SettingsPane::support || !isVisible()) return;
  const SessionWatch now{.debugLogging = in_.model->debugPlan.get().has_value(),
                         .clients = in_.model->running->clients};
  // The same state as the running watch: its readings carry on undisturbed.
  if (watch_ == now) return;
  // The stop is for the timer waiting between two readings. A stop source can't be taken back once
  // used, so the next timers need a new one.
  watchStop_.request_stop();
  watchStop_ = std::stop_source();
  watch_ = now;
  // Raised before it is handed on. If run 3 is still reading in the background, the new watch is
  // run 4, and the result of 3 fails the comparison when it arrives.
  readSessions(++watchRun_);
}

void SettingsWindow::endSessionWatch() {
  if (!watch_) return;
  watchStop_.request_stop();
  watchStop_ = std::stop_source();
  // Forgetting the state makes the next watchSessions start afresh, even with the same plan and
  // the same clients.
  watch_.reset();
  // A reading already under way can't be called back, so raising the number makes its result count
  // for nothing.
  ++watchRun_;
  // Old answers are dropped so that they don't come back as notes when the window is shown again.
  // Without any there is nothing to redraw.
  if (sessions_.empty()) return;
  sessions_.clear();
  scheduleRefresh();
}

// One reading away from the main thread, then the next one 5 seconds after it landed. A
// reading of a watch that ended or restarted meanwhile is dropped: a newer one follows.
void SettingsWindow::readSessions(long long run) {
  // Copied, so that the background work never reaches into the window.
  std::function<std::map<Store, bool>()> read = in_.readSessions;
  if (!read) read = [] { return Bottle::storeSessionLogs(); };
  std::shared_ptr<MainQueue> main = in_.model->setup().main;
  // Without the main queue a result could not get back to the main thread, so nothing is read.
  if (!main) return;
  // Both handles are only tested once the result is back on the main queue. In the background the
  // window could go away between the test and the use.
  std::weak_ptr<bool> alive = alive_;
  QPointer<SettingsWindow> self(this);
  in_.background([alive, self, run, read, main] {
    std::map<Store, bool> found = read();
    main->post([alive, self, run, main, found = std::move(found)] {
      // The order matters: the run number belongs to the window and can be read only once the
      // window is known to be there.
      if (alive.expired() || !self || self->watchRun_ != run) return;
      // Most of the time nothing has changed, and a refresh every five seconds would be wasted.
      if (found != self->sessions_) {
        self->sessions_ = found;
        self->scheduleRefresh();
      }
      // The wait starts when a result has landed, so readings of one run never overlap: if one
      // takes 3 seconds, the next begins 8 seconds after it began. The token is this run's own,
      // because the number still matched above.
      main->postAfter(std::chrono::seconds(5), self->watchStop_.get_token(), [alive, self, run] {
        // Asked again, as the window may have closed or the watch restarted during the wait.
        if (alive.expired() || !self || self->watchRun_ != run) return;
        // The number stays the same from one reading to the next, so the chain runs on until a
        // start or an end raises it.
        self->readSessions(run);
      });
    });
  });
}

}  // namespace ombrel
