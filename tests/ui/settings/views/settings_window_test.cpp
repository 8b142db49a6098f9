// The settings window over the live model: a link opens the pane holding its row and marks
// that row alone; the rows change the interface preferences and the model's settings; the
// Shaders pane shows only the newest reading of the caches; the Support pane's logging
// picker starts a plan.
#include "ui/settings/settings_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <deque>

#include "model/model_fixture.h"
#include "model/ports/ui_preferences.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/save_sheets.h"

namespace ombrel {
namespace {

// Builds a real SettingsWindow over a live model and puts its outside services under the test's
// control. Background jobs wait in a queue until a test runs them, the confirmation answers at
// once, and quitting only raises a counter. The preferences and the router are shared with the
// window, so a test can change them as another part of the app would. The order matters: settle
// the model, make the window, change something, then call settle() before looking at rows. Rows
// found earlier may have been replaced by then, so tests look them up again.
class SettingsWindowTest : public testing::ModelTest {
 protected:
  // Qt needs its application object before the first widget exists, and the constructor runs ahead
  // of the test body.
  SettingsWindowTest() { testing::qtApp(); }

  // The callbacks capture the fixture, so a window made here must go before the fixture does.
  // Windows made one after another in a test share the same preferences, router, queue and
  // counters.
  std::unique_ptr<SettingsWindow> window(std::shared_ptr<AppModel> model) {
    SettingsWindow::Inputs inputs;
    inputs.model = std::move(model);
    inputs.preferences = preferences;
    inputs.router = router;
    // Looks in the map at the moment of the call, so a test decides what a reading finds by
    // editing caches before it. A store without an entry gives a default summary, which counts as
    // empty.
    inputs.shaderSummary = [this](Store store) {
      ++reads;
      const auto found = caches.find(store);
      return found == caches.end() ? ShaderCache::Summary{} : found->second;
    };
    // The job is only stored. Nothing is read until a test takes it from the queue and calls it,
    // which makes the order in which readings land a matter of the test's choice.
    inputs.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    // 16 GiB. The automatic shader cache size is worked out from this figure, so the picker's
    // "Automatic (2 GB)" label, checked further down, depends on it.
    inputs.memory = std::uint64_t(16) << 30;
    inputs.confirm = [this](QWidget*, const std::string& question, const std::string&) {
      questions.push_back(question);
      return answer;
    };
    inputs.versionLine = "1.0 (1)";
    inputs.quit = [this] { ++quits; };
    return std::make_unique<SettingsWindow>(std::move(inputs));
  }

  // A live model at rest: what its start finds lands before the window is made, so the
  // window is built again only for what the test does.
  std::shared_ptr<AppModel> settledModel() {
    auto model = makeLive();
    rest(*model);
    made_.push_back(model);
    return model;
  }

  // Every model the test made goes with its windows; one still held keeps its workers' threads
  // after the test. A pane's old form goes through deleteLater, which only an event loop (none
  // runs here) carries out, and the Engine pane's form holds the model.
  void TearDown() override {
    // A null receiver means the deferred deletes of all objects. This has to come before the check
    // below, or a form waiting for deletion would still hold its model and the check would fail
    // for a healthy window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const std::weak_ptr<AppModel>& model : made_)
      EXPECT_TRUE(model.expired()) << "A model outlives the test's windows.";
  }

  // Qt events and the model's main queue can each give the other new work, so the two are served
  // in turn. Five rounds is a fixed bound: a chain of hand-overs longer than that would not be
  // finished on return.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      main->drain();
    }
  }

  // A live model whose engine has its own pipeline cache.
  std::shared_ptr<AppModel> makeWithPipelineCache() {
    // The model's own first reading of the engine lands first, so it can't undo this one.
    auto model = settledModel();
    // Works on a copy of the engine's facts and replaces the features alone, so the rest stays as
    // the model read it.
    EngineInfo info = model->engineInfo.get();
    info.features = EngineFeatures(std::vector<std::string>{"pipeline-cache"});
    model->engineInfo.set(info);
    // Setting the value is not enough: a window built before the feature reaches the current view
    // would lack the pipeline cache rows. EXPECT is used because gtest's ASSERT macros can't
    // return from a function that gives back a value.
    EXPECT_TRUE(drainUntil(
        [&] { return model->currentView()->engine.features.hasPipelineCache(); }));
    return model;
  }

  // MeterBar has no meta-object of its own, so findChildren can't tell it apart.
  static std::vector<MeterBar*> meters(QWidget& row) {
    std::vector<MeterBar*> found;
    for (QWidget* child : row.findChildren<QWidget*>())
      if (auto* bar = dynamic_cast<MeterBar*>(child)) found.push_back(bar);
    return found;
  }

  // Gives the first row whose title matches exactly, or null when the shown pane has none. The
  // pointer holds only until the form is built again.
  SettingsFormRow* rowTitled(SettingsWindow& settings, const std::string& title) {
    for (SettingsFormRow* row : settings.rows())
      if (row->title() == title) return row;
    return nullptr;
  }

  std::shared_ptr<UIPreferences> preferences = std::make_shared<UIPreferences>();
  std::shared_ptr<LiveSettingsRouter> router = std::make_shared<LiveSettingsRouter>();
  std::map<Store, ShaderCache::Summary> caches;
  // Jobs the window handed over, oldest first. Tests that run one by hand also clear the queue or
  // move the job out, so a later size check counts only new ones.
  std::deque<std::function<void()>> jobs;
  int reads = 0;
  int quits = 0;
  std::vector<std::string> questions;
  bool answer = false;

 private:
  // Weak on purpose: a shared pointer here would itself keep the models alive and make the check
  // in TearDown fail.
  std::vector<std::weak_ptr<AppModel>> made_;
};

// The keys reach the window from whatever has focus in it, as a player presses them.
TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindowAndCtrlQQuitsTheApp) {
  auto model = settledModel();
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // A sheet shows over the window when the key comes.
    bool sheet;
    bool closes;
    int quits;
  };
  // The last two lines differ on purpose: with a sheet up, Escape must leave the window open,
  // while Ctrl+W closes the window all the same. Ctrl+E shows that holding Ctrl with some other
  // key does neither.
  const std::vector<Case> cases{
      {"Escape", Qt::Key_Escape, Qt::NoModifier, false, true, 0},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, false, true, 0},
      {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, false, false, 1},
      {"another key", Qt::Key_E, Qt::ControlModifier, false, false, 0},
      {"Escape under a sheet", Qt::Key_Escape, Qt::NoModifier, true, false, 0},
      {"Ctrl+W under a sheet", Qt::Key_W, Qt::ControlModifier, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter belongs to the fixture, so the quit from the Ctrl+Q case would otherwise be
    // counted again in the cases after it.
    quits = 0;
    // A new window for each case, since several cases close theirs.
    auto settings = window(model);
    settings->show();
    QApplication::setActiveWindow(settings.get());
    if (c.sheet) settings->present(new QWidget);
    settle();
    // Without this, a window that never came up would pass as one the key had closed.
    ASSERT_TRUE(settings->isVisible());
    // Falls back to the window itself when nothing inside it has the focus, so the key always has
    // a receiver.
    QWidget* focused = settings->focusWidget() ? settings->focusWidget() : settings.get();
    QTest::keyClick(focused, c.key, c.modifiers);
    EXPECT_EQ(settings->isVisible(), !c.closes);
    EXPECT_EQ(quits, c.quits);
  }
}

TEST_F(SettingsWindowTest, EveryLinkedRowOpensItsPaneAndIsTheOnlyMarkedRow) {
  auto model = settledModel();
  caches[Store::steam].translatedBytes = 1'400'000'000;
  auto settings = window(model);
  for (SettingsRow row : allCases<SettingsRow>()) {
    SCOPED_TRACE(std::string(rawValue(row)));
    router->show(row);
    settings->followRouter();
    // Runs until the queue is empty, as a job may queue another. Each one is moved out and popped
    // before it is called, so that a job adding to the deque doesn't disturb the one running.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
    settle();
    EXPECT_EQ(rawValue(settings->pane()), settingsRow::paneID(row));
    // Looked up only after settle(), because the readings that just landed may have replaced the
    // rows.
    SettingsFormRow* marked = settings->row(row);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->marked());
    for (SettingsFormRow* other : settings->rows()) {
      if (other != marked) {
        EXPECT_FALSE(other->marked()) << other->title();
      }
    }
  }
  // Every pane pictured for review, the Support pane with its logging row marked.
  settings->resize(680, 760);
  for (SettingsPane pane : SettingsWindow::panes()) {
    // Left out here because its picture is taken below, with the mark on it.
    if (pane == SettingsPane::support) continue;
    settings->showPane(pane);
    testing::savePicture(*settings, "settings-" + std::string(rawValue(pane)));
  }
  router->show(SettingsRow::debugLogging);
  settings->followRouter();
  testing::savePicture(*settings, "settings-support-marked");
  // Choosing a pane by hand drops the mark.
  router->setPane(SettingsPane::about);
  settings->followRouter();
  EXPECT_EQ(settings->pane(), SettingsPane::about);
  EXPECT_FALSE(settings->markedRow());
}

// Holds the restore preview until the test lets it land, as a slow disk would.
class LatePreviewSaves final : public SavesCenterStandIn {
 public:
  // Keeps the callback and returns without calling it, so the sheet is first laid out with no
  // folders to show.
  void restorePreview(const std::filesystem::path&,
                      std::function<void(RestorePreview)> done) override {
    pending = std::move(done);
  }
  // Empty until the sheet asks for its preview. Calling it hands the folders over, on the test's
  // own thread.
  std::function<void(RestorePreview)> pending;
};

TEST_F(SettingsWindowTest, ARestoreSheetWhoseFoldersArriveLateIsLaidOutWholeAndReadable) {
  auto model = settledModel();
  auto settings = window(model);
  // Kept low so that the long title and four folders have to compete for the height when they
  // arrive.
  settings->resize(680, 480);
  settings->show();
  settle();
  auto saves = std::make_shared<LatePreviewSaves>();
  const SavesCenter::Backup backup{.archive = "/backups/Hades/1.zip",
                                   .game = GameID{"hades"},
                                   .title = "Hades: Battle Out of Hell, the Complete Edition",
                                   .created = Date{800000000},
                                   .reason = "Before an engine change",
                                   .bytes = 1'900'000,
                                   .when = "Today at 18:04"};
  settings->present(new SaveRestoreSheet({.backup = backup, .saves = saves}));
  settle();
  // Proves the sheet has asked for its folders; calling an empty std::function would throw
  // instead.
  ASSERT_TRUE(saves->pending);
  SavesCenter::RestorePreview preview{.archive = backup.archive};
  for (int n = 0; n < 4; ++n)
    preview.folders.push_back({.key = std::to_string(n),
                               .place = "Documents › My Games › Hades › Profile " +
                                        std::to_string(n),
                               .fromBackup = "6 files, 2.4 MB",
                               .now = "2.5 MB"});
  saves->pending(preview);
  settle();
  QWidget* sheet = settings->presented();
  ASSERT_NE(sheet, nullptr);
  // The whole sheet shows: nothing is squeezed, nothing reaches past the window.
  EXPECT_GE(sheet->height(), sheet->heightForWidth(sheet->width()));
  EXPECT_TRUE(settings->rect().contains(sheet->geometry()));
  // Its lines lie one under another, each at its own height.
  std::vector<QRect> lines;
  // TextBlock has no meta object of its own, so findChildren would hand back any widget.
  for (auto* widget : sheet->findChildren<QWidget*>()) {
    auto* text = dynamic_cast<TextBlock*>(widget);
    if (text == nullptr || !text->isVisible()) continue;
    // A text may sit inside nested containers, so its corner is mapped to the sheet's coordinates.
    // Only then can rectangles of different parents be compared.
    const QRect at(text->mapTo(sheet, QPoint(0, 0)), text->size());
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text();
    EXPECT_TRUE(sheet->rect().contains(at)) << text->text();
    // Comparing with the lines gathered so far covers each pair once. Touching edges don't count
    // as an overlap.
    for (const QRect& other : lines) EXPECT_FALSE(other.intersects(at)) << text->text();
    lines.push_back(at);
  }
  // At least two lines of the sheet's own and two per folder, so ten for the four folders here.
  // Hidden texts are skipped above, and without this count a sheet showing none of them would
  // pass.
  EXPECT_GE(lines.size(), 2u + 2 * preview.folders.size());
  testing::savePicture(*settings, "settings-restore-sheet");
}

TEST_F(SettingsWindowTest, TheSidebarsFocusFollowsTheOpenPane) {
  auto model = settledModel();
  auto settings = window(model);
  router->setPane(SettingsPane::support);
  settings->followRouter();
  settings->show();
  settings->activateWindow();
  settle();
  // Finds a sidebar entry by its accessible name, and gives null when no button carries it.
  auto entryNamed = [&](const char* title) -> QWidget* {
    for (auto* entry : settings->findChildren<QAbstractButton*>())
      if (entry->accessibleName() == QString::fromUtf8(title)) return entry;
    return nullptr;
  };
  // Needed before the comparison: with no such entry and no focus, both sides would be null and
  // would match.
  ASSERT_NE(entryNamed("Support"), nullptr);
  EXPECT_EQ(settings->focusWidget(), entryNamed("Support"));
  settings->showPane(SettingsPane::about);
  EXPECT_EQ(settings->focusWidget(), entryNamed("About"));
  // Focus the player put in a pane stays there.
  settings->showPane(SettingsPane::general);
  SettingsFormRow* row = rowTitled(*settings, "Hide the library while a game plays");
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->control(), nullptr);
  row->control()->setFocus();
  // Shows the pane that is already open. This must not pull the focus back to the sidebar entry,
  // which a real change of pane does.
  settings->showPane(SettingsPane::general);
  EXPECT_EQ(settings->focusWidget(), row->control());
}

TEST_F(SettingsWindowTest, TheFocusStaysInTheShownPaneWhenItsFormOrASheetGoes) {
  auto model = settledModel();
  auto settings = window(model);
  router->setPane(SettingsPane::graphics);
  settings->followRouter();
  settings->show();
  settings->activateWindow();
  settle();
  auto entryNamed = [&](const char* title) -> QWidget* {
    for (auto* entry : settings->findChildren<QAbstractButton*>())
      if (entry->accessibleName() == QString::fromUtf8(title)) return entry;
    return nullptr;
  };
  // Skips rows without a control and controls that refuse the focus, since setFocus() on those
  // would do nothing and the test would have no starting point.
  auto firstControl = [&]() -> SettingsFormRow* {
    for (SettingsFormRow* row : settings->rows())
      if (row->control() && row->control()->focusPolicy() != Qt::NoFocus) return row;
    return nullptr;
  };
  // The form is built again when a setting changes elsewhere, as when a backup ends.
  auto changeElsewhere = [&] {
    // Flips the flag from its current value, so each call is a real change. Setting a fixed value
    // would change nothing the second time and the form would not be rebuilt.
    Preferences next = model->settings();
    next.largeStoreWindows = !next.largeStoreWindows;
    model->setSettings(next);
    settle();
  };
  SettingsFormRow* row = firstControl();
  ASSERT_NE(row, nullptr);
  // The title is what survives a rebuild. The row and its control may be deleted, so the new row
  // is found by this text.
  const std::string title = row->title();
  row->control()->setFocus();
  ASSERT_EQ(settings->focusWidget(), row->control());

  struct Case {
    const char* what;
    bool throughSheet;
  };
  for (const Case& c : {Case{"the form is built again", false},
                        Case{"a sheet closes after the form was built again", true}}) {
    SCOPED_TRACE(c.what);
    // A QPointer turns null when its widget is deleted, so it can still be tested after the
    // rebuild, where a plain pointer would dangle.
    QPointer<QWidget> before = settings->focusWidget();
    if (c.throughSheet) {
      auto* sheet = new QWidget;
      sheet->setFocusPolicy(Qt::StrongFocus);
      settings->present(sheet);
      settle();
      // The rebuild happens while the sheet has the focus. The control that had it before is then
      // gone, so closing the sheet must lead to its successor, not to the old widget.
      changeElsewhere();
      settings->present(nullptr);
      settle();
    } else {
      changeElsewhere();
    }
    // Either the old control was deleted or another one now has the focus. If neither holds, the
    // form was never rebuilt and the checks below would prove nothing.
    ASSERT_TRUE(before.isNull() || before != settings->focusWidget()) << "the form was not rebuilt";
    SettingsFormRow* rebuilt = rowTitled(*settings, title);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(settings->focusWidget(), rebuilt->control());
    EXPECT_NE(settings->focusWidget(), entryNamed("General"));
  }
}

TEST_F(SettingsWindowTest, RowsChangeThePreferencesAndTheModelsSettings) {
  auto model = settledModel();
  auto settings = window(model);
  settings->showPane(SettingsPane::general);
  SettingsFormRow* hide = rowTitled(*settings, "Hide the library while a game plays");
  ASSERT_NE(hide, nullptr);
  auto* box = qobject_cast<QCheckBox*>(hide->control());
  ASSERT_NE(box, nullptr);
  // Read first and compared by negation, so the test holds whichever value the preference starts
  // with.
  const bool before = preferences->hideOnPlay();
  // Clicked as the player does: a value the form sets is no change of theirs.
  box->click();
  EXPECT_EQ(preferences->hideOnPlay(), !before);

  // A change made elsewhere shows once the window looks again.
  preferences->setFlag(UIPreferences::Flag::hideOnPlay, before);
  settle();
  hide = rowTitled(*settings, "Hide the library while a game plays");
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(qobject_cast<QCheckBox*>(hide->control())->isChecked(), before);

  settings->showPane(SettingsPane::games);
  SettingsFormRow* crossOver = settings->row(SettingsRow::scanCrossOver);
  ASSERT_NE(crossOver, nullptr);
  const bool scanning = model->settings().scanCrossOver;
  qobject_cast<QCheckBox*>(crossOver->control())->click();
  EXPECT_EQ(model->settings().scanCrossOver, !scanning);
  // Loads the settings afresh, which shows that the click was also saved and not merely kept in
  // the model's memory.
  EXPECT_EQ(Preferences::load().scanCrossOver, !scanning);
  // The saves section's slot is there, empty without the save backups.
  EXPECT_NE(settings->findChild<QWidget*>(QStringLiteral("savesSection")), nullptr);

}

// The player changes a control and, before the window looks again, the value is put back
// from elsewhere (the palette, the tray, another window): the facts are then the ones the
// pane was built with, and the control must still show the value in force.
TEST_F(SettingsWindowTest, AChangePutBackFromElsewhereBeforeTheWindowLooksShowsTheValueInForce) {
  auto model = settledModel();
  auto settings = window(model);
  struct Case {
    const char* name;
    SettingsPane pane;
    const char* title;
    // What the player does to the row's control, and what elsewhere puts back.
    std::function<void(QWidget&)> change;
    std::function<void()> putBack;
    // What the control shows, and what is in force.
    std::function<bool(QWidget&)> shown;
    std::function<bool()> inForce;
  };
  // click() acts as a press by the player and sends the clicked signal, which setChecked() would
  // not.
  auto flip = [](QWidget& control) { qobject_cast<QCheckBox*>(&control)->click(); };
  auto checked = [](QWidget& control) { return qobject_cast<QCheckBox*>(&control)->isChecked(); };
  const bool hiding = preferences->hideOnPlay();
  const bool overlay = model->settings().performanceHUD;
  const MenuBarMode tray = preferences->menuBarMode();
  // Has to differ from the mode in force, whichever that is: always gives whilePlaying, and
  // anything else gives always. Otherwise the picker's case would change nothing.
  const MenuBarMode otherTray =
      tray == MenuBarMode::always ? MenuBarMode::whilePlaying : MenuBarMode::always;
  const Case cases[] = {
      {"interface preference", SettingsPane::general, "Hide the library while a game plays", flip,
       [&] { preferences->setFlag(UIPreferences::Flag::hideOnPlay, hiding); }, checked,
       [&] { return preferences->hideOnPlay(); }},
      {"model setting", SettingsPane::graphics, "Performance overlay", flip,
       [&] {
         Preferences next = model->settings();
         next.performanceHUD = overlay;
         model->setSettings(std::move(next));
       },
       checked, [&] { return model->settings().performanceHUD; }},
      {"picker", SettingsPane::general, "Show in the tray",
       [&](QWidget& control) {
         auto* picker = qobject_cast<QComboBox*>(&control);
         const int index = picker->findData(QString::fromUtf8(rawValue(otherTray).data()));
         picker->setCurrentIndex(index);
         // Qt sends activated only for a choice made by the user, and setCurrentIndex() alone
         // doesn't send it. It is emitted by hand here so that the picker's handler runs.
         emit picker->activated(index);
       },
       [&] { preferences->setMenuBarMode(tray); },
       [&](QWidget& control) {
         return qobject_cast<QComboBox*>(&control)->currentData().toString().toStdString() ==
                rawValue(tray);
       },
       [&] { return preferences->menuBarMode() == tray; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings->showPane(c.pane);
    settle();
    SettingsFormRow* row = rowTitled(*settings, c.title);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->control(), nullptr);
    // The window is quiet: nothing builds the pane again unless asked.
    QPointer<SettingsFormRow> built(row);
    settle();
    // If the row were gone, a rebuild was still on its way. It could refresh the control by itself
    // and hide the very case this test is after.
    ASSERT_TRUE(built);
    const bool before = c.shown(*row->control());
    c.change(*row->control());
    ASSERT_NE(c.shown(*row->control()), before);
    // No settle() between the change and this, because the window must not see the value in
    // between. With hiding off at first, the click turns it on and this turns it off again, so the
    // window finds the facts unchanged while the box is still ticked.
    c.putBack();
    settle();
    row = rowTitled(*settings, c.title);
    ASSERT_NE(row, nullptr);
    // Both halves are needed: the control must be back to what it showed, and the value in force
    // must be the one put back. For the picker both read true when the first tray mode is shown
    // and set.
    EXPECT_EQ(c.shown(*row->control()), before);
    EXPECT_EQ(c.inForce(), before);
  }
}

TEST_F(SettingsWindowTest, OnlyTheNewestCacheReadingLandsAndAnEmptyCacheCantBeCleared) {
  auto model = settledModel();
  auto settings = window(model);
  caches[Store::steam].translatedBytes = 900'000'000;
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  // Taken out of the queue without running it, so it can be called after the newer reading has
  // landed.
  auto older = std::move(jobs.front());
  jobs.clear();
  // Leaving and coming back reads again; the caches were cleared in between.
  settings->showPane(SettingsPane::about);
  caches.clear();
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  settle();
  older();
  settle();
  // at() throws for a missing key, so this also requires that the reading left an entry for the
  // store even though its cache is empty.
  EXPECT_TRUE(settings->shaderSummaries().at(Store::steam).isEmpty());
  for (SettingsFormRow* row : settings->rows()) {
    // Tells the clear buttons from the pane's other controls: the cast gives null for a picker or
    // a row without a control.
    if (auto* clear = qobject_cast<QuietButton*>(row->control())) {
      EXPECT_FALSE(clear->isEnabled()) << row->title();
    }
  }
}

TEST_F(SettingsWindowTest, AStoresLineNamesWhatItsCacheHolds) {
  struct Case {
    const char* name;
    ShaderCache::Summary summary;
    // Whether the learned count of the translated shaders may be named. With 1,840 learned it
    // gives "1,840 ready before launch", and without it the general sentence.
    bool packCounts;
    bool pipelineCache;
    std::string text;
  };
  const auto own = [](std::int64_t learned, std::int64_t ready, std::int64_t bytes,
                      std::optional<Date> lastUsed) {
    return OwnPipelineCache::Summary{.learned = learned, .ready = ready, .bytes = bytes,
                                     .compiledBytes = {}, .lastUsed = lastUsed};
  };
  const std::vector<Case> cases{
      {"empty", {}, true, true, "Nothing saved yet. Shaders are saved as you play."},
      {"translated only", {.translatedBytes = 1'400'000'000, .learnedPipelines = 0,
                           .pipelineCache = {}}, true, false,
       "1.4 GB of translated shaders. More are learned as you play."},
      {"pack counts", {.translatedBytes = 673'000'000, .learnedPipelines = 1'840,
                       .pipelineCache = {}}, true, false,
       "673 MB of translated shaders, 1,840 ready before launch."},
      {"pack counts unknown to the engine", {.translatedBytes = 673'000'000,
                                             .learnedPipelines = 1'840, .pipelineCache = {}},
       false, false, "673 MB of translated shaders. More are learned as you play."},
      {"saved, none learned", {.translatedBytes = 500'000'000, .learnedPipelines = 0,
                               .pipelineCache = own(0, 0, 0, {})}, true, true,
       "500 MB of saved shaders. More are learned as you play."},
      // Ready never reads above learned; the sizes add up.
      {"saved and ready", {.translatedBytes = 500'000'000, .learnedPipelines = 0,
                           .pipelineCache = own(40, 55, 1'000'000'000, now.adding(-7200))},
       true, true, "1.5 GB of saved shaders, 40 of 40 ready before launch. Last used 2 hours ago."},
      {"used in the future", {.translatedBytes = 0, .learnedPipelines = 0,
                              .pipelineCache = own(10, 4, 2'000'000, now.adding(3600))},
       true, true, "2 MB of saved shaders, 4 of 10 ready before launch. Last used now."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingsWindow::detail(c.summary, c.packCounts, c.pipelineCache, now), c.text)
        << c.name;

  EXPECT_EQ(SettingsWindow::pipelineDetail(own(2'500, 1'200, 1, now.adding(-3 * 86400)), now),
            "1,200 of 2,500 ready before launch. Last used 3 days ago.");
  // With none learned there is no "0 of 0", and with no date the last-use sentence is left out
  // entirely.
  EXPECT_EQ(SettingsWindow::pipelineDetail(own(0, 0, 1, {}), now),
            "More are learned as you play.");
  EXPECT_EQ(SettingsWindow::lastUsedSentence(now.adding(-60), now), "Last used 1 minute ago.");
  EXPECT_EQ(SettingsWindow::lastUsedSentence({}, now), "");
}

TEST_F(SettingsWindowTest, UsageWeighsTheCompiledBytesAgainstTheChosenSize) {
  const std::uint64_t gib = std::uint64_t(1) << 30;
  // The two sizes are far apart so that the result shows which was used. The compiled bytes (3
  // GiB) win while they are known; once reset, the 500 MiB in bytes stand in for them.
  OwnPipelineCache::Summary cache{.learned = 10, .ready = 7, .bytes = 500 << 20,
                                  .compiledBytes = std::int64_t(3) << 30, .lastUsed = {}};
  const auto inGB2 = SettingsWindow::usage(cache, ShaderCacheSize::gb2, 16 * gib);
  ASSERT_TRUE(inGB2);
  EXPECT_EQ(inGB2->bytes, std::int64_t(3) << 30);
  EXPECT_EQ(inGB2->limit, std::int64_t(2048) << 20);
  EXPECT_TRUE(inGB2->isOver());
  // 3 GiB over 2 GiB is 1.5. The fraction is not capped here; the meter is what stops at full.
  EXPECT_DOUBLE_EQ(*inGB2->fraction(), 1.5);
  EXPECT_EQ(SettingsWindow::usageText(*inGB2), "3 GB of 2 GB used");

  const auto unlimited = SettingsWindow::usage(cache, ShaderCacheSize::unlimited, 16 * gib);
  ASSERT_TRUE(unlimited);
  EXPECT_FALSE(unlimited->limit);
  EXPECT_FALSE(unlimited->fraction());
  EXPECT_FALSE(unlimited->isOver());
  EXPECT_EQ(SettingsWindow::usageText(*unlimited), "3 GB used");

  // The automatic size follows the memory: 512 MB on an 8 GB machine.
  cache.compiledBytes.reset();
  const auto automatic = SettingsWindow::usage(cache, ShaderCacheSize::automatic, 8 * gib);
  ASSERT_TRUE(automatic);
  EXPECT_EQ(automatic->bytes, 500 << 20);
  EXPECT_FALSE(automatic->isOver());
  EXPECT_EQ(SettingsWindow::usageText(*automatic), "500 MB of 512 MB used");
  // A limit of zero counts as full and is not divided by.
  EXPECT_EQ((SettingsWindow::Usage{.bytes = 5, .limit = 0}).fraction(), 1.0);

  cache.bytes = 0;
  // With neither compiled bytes nor bytes there is no usage at all, as opposed to a usage of zero.
  EXPECT_FALSE(SettingsWindow::usage(cache, ShaderCacheSize::gb4, 16 * gib));
  EXPECT_EQ(SettingsWindow::sizeLabel(ShaderCacheSize::automatic, 8 * gib), "Automatic (512 MB)");
  EXPECT_EQ(SettingsWindow::sizeLabel(ShaderCacheSize::automatic, 64 * gib), "Automatic (4 GB)");
  EXPECT_EQ(SettingsWindow::sizeLabel(ShaderCacheSize::unlimited, 8 * gib), "No limit");
}

// Every size the picker offers is a text of the string table, the automatic one with its budget.
TEST(ShaderCacheSizeLabels, EveryLabelIsLookedUp) {
  // While this stands, a text taken from the string table comes back in brackets. A label without
  // them would have been put together past the table.
  const auto texts = testing::bracketed();
  constexpr std::uint64_t gib = 1ull << 30;
  const std::vector<std::pair<ShaderCacheSize, std::string>> cases = {
      {ShaderCacheSize::automatic, "[Automatic (512 MB)]"},
      {ShaderCacheSize::gb2, "[2 GB]"},
      {ShaderCacheSize::gb4, "[4 GB]"},
      {ShaderCacheSize::gb8, "[8 GB]"},
      {ShaderCacheSize::gb16, "[16 GB]"},
      {ShaderCacheSize::unlimited, "[No limit]"},
  };
  for (const auto& [size, expected] : cases)
    EXPECT_EQ(SettingsWindow::sizeLabel(size, 8 * gib), expected) << rawValue(size);
}

TEST_F(SettingsWindowTest, AStoreOverItsSizeShowsAnAmberMeterAndSaysWhatHappens) {
  auto model = makeWithPipelineCache();
  Preferences chosen = model->settings();
  chosen.shaderCacheSize = ShaderCacheSize::gb2;
  model->setSettings(chosen);
  // The compiled bytes are left out, so the 3 GiB in bytes are weighed against the chosen 2 GiB.
  // 850 of 900 gives the line on what is ready.
  caches[Store::steam] = {.translatedBytes = 0, .learnedPipelines = 0,
                          .pipelineCache = OwnPipelineCache::Summary{
                              .learned = 900, .ready = 850, .bytes = std::int64_t(3) << 30,
                              .compiledBytes = {}, .lastUsed = {}}};
  auto settings = window(model);
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  jobs.clear();
  settle();
  SettingsFormRow* steam = rowTitled(*settings, "Steam");
  ASSERT_NE(steam, nullptr);
  const auto texts = [](QWidget& row) {
    std::vector<std::string> found;
    for (QWidget* child : row.findChildren<QWidget*>())
      if (auto* block = dynamic_cast<TextBlock*>(child)) found.push_back(block->text());
    return found;
  };
  const std::string over =
      "Over the size you chose, so the least used shaders make room for new ones.";
  // The whole list is compared, so an extra, missing or misplaced line fails as well.
  EXPECT_EQ(texts(*steam), (std::vector<std::string>{"Steam", "3 GB of 2 GB used",
                                                     "850 of 900 ready before launch.", over}));
  const auto bars = meters(*steam);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars.front()->tint(), Color::foil);
  // The usage is one and a half times the limit, yet the bar is drawn at exactly full.
  EXPECT_DOUBLE_EQ(bars.front()->fraction(), 1.0);
  settings->resize(680, 560);
  testing::savePicture(*settings, "settings-shaders-over");

  // Without a limit there is no bar and nothing is over.
  chosen.shaderCacheSize = ShaderCacheSize::unlimited;
  model->setSettings(chosen);
  // Only the size changes and no queued job is run after it, so the rebuilt row must still show
  // the reading that landed earlier.
  settle();
  steam = rowTitled(*settings, "Steam");
  ASSERT_NE(steam, nullptr);
  EXPECT_TRUE(meters(*steam).empty());
  EXPECT_EQ(texts(*steam), (std::vector<std::string>{"Steam", "3 GB used",
                                                     "850 of 900 ready before launch."}));

  // The size picker names this machine's automatic budget and writes the model's settings.
  SettingsFormRow* size = rowTitled(*settings, "Shader cache size");
  ASSERT_NE(size, nullptr);
  auto* picker = qobject_cast<QComboBox*>(size->control());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->itemText(0), "Automatic (2 GB)");
  // The picker's last entry is the one without a limit, matching the size set just above.
  EXPECT_EQ(picker->currentIndex(), picker->count() - 1);
  picker->setCurrentIndex(0);
  emit picker->activated(0);
  EXPECT_EQ(model->settings().shaderCacheSize, ShaderCacheSize::automatic);
}

TEST_F(SettingsWindowTest, WithoutThePipelineCacheTheSizeIsNotOffered) {
  auto model = settledModel();
  // Something is stored, so the missing meter below comes from the engine lacking the feature and
  // not from an empty cache.
  caches[Store::steam].translatedBytes = 900'000'000;
  auto settings = window(model);
  settings->showPane(SettingsPane::shaders);
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  jobs.clear();
  settle();
  EXPECT_EQ(rowTitled(*settings, "Shader cache size"), nullptr);
  SettingsFormRow* steam = rowTitled(*settings, "Steam");
  ASSERT_NE(steam, nullptr);
  EXPECT_TRUE(meters(*steam).empty());
}

TEST_F(SettingsWindowTest, WarmUpCodesAreListedAndNamedWhenTheirShadersAreCleared) {
  const auto game = [](std::string id, std::string title, Store store, bool inLibrary,
                       std::optional<std::string> code) {
    GameItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.store = store;
    item.inLibrary = inLibrary;
    item.tip = GameTip{.id = "tip", .text = "Warm up once.", .code = std::move(code)};
    return item;
  };
  std::vector<GameItem> games{game("steam:1", "Arena", Store::steam, true, "warmup 1"),
                              game("bnet:1", "Arena", Store::battlenet, true, "/warmup"),
                              game("steam:2", "Solo", Store::steam, true, std::nullopt),
                              game("steam:3", "Catalogue only", Store::steam, false, "x")};
  GameItem plain;
  plain.id = "steam:4";
  plain.title = "No tip";
  plain.inLibrary = true;
  games.push_back(plain);
  std::vector<std::string> titles;
  for (const auto& row : SettingsWindow::warmUps(games)) titles.push_back(row.title);
  // A row needs a tip and a place in the library, so "Catalogue only" and "No tip" are left out,
  // while "Solo" stays although its tip has no code. The store is added only where two listed
  // games share a title, as the two Arenas do.
  EXPECT_EQ(titles, (std::vector<std::string>{"Arena, Steam", "Arena, Battle.net", "Solo"}));
  // Only the Steam Arena is named: the other Arena belongs to another store, Solo has no code, and
  // the catalogue game isn't in the library. A store without such a game, like Epic below, gets
  // the plain detail text.
  EXPECT_EQ(SettingsWindow::clearMessage(Store::steam, games),
            SettingsWindow::clearDetail(Store::steam) +
                " In Arena, warm-up code warmup 1 rebuilds them in 5 to 10 minutes.");
  EXPECT_EQ(SettingsWindow::clearMessage(Store::epic, games),
            SettingsWindow::clearDetail(Store::epic));
}

TEST_F(SettingsWindowTest, TheLoggingPickerStartsAndEndsAPlan) {
  auto model = settledModel();
  auto settings = window(model);
  router->show(SettingsRow::debugLogging);
  settings->followRouter();
  SettingsFormRow* logging = settings->row(SettingsRow::debugLogging);
  ASSERT_NE(logging, nullptr);
  auto* picker = qobject_cast<QComboBox*>(logging->control());
  ASSERT_NE(picker, nullptr);
  // The indexes used below rest on this order: 0 means no plan and 2 is the graphics preset.
  ASSERT_EQ(picker->count(), 4);
  picker->setCurrentIndex(2);
  emit picker->activated(2);
  settle();
  ASSERT_TRUE(model->debugPlan.get());
  EXPECT_EQ(model->debugPlan.get()->preset, DebugPreset::graphics);
  // Starting the plan may have rebuilt the pane, so the row and picker are found again. The new
  // picker must show the running plan by itself.
  logging = settings->row(SettingsRow::debugLogging);
  picker = qobject_cast<QComboBox*>(logging->control());
  EXPECT_EQ(picker->currentIndex(), 2);
  picker->setCurrentIndex(0);
  emit picker->activated(0);
  settle();
  EXPECT_FALSE(model->debugPlan.get());
}

}  // namespace
}  // namespace ombrel
