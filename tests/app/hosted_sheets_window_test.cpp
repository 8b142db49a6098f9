// Every sheet the library window hosts, opened in the window the app opens over the live
// model, with what it shows arriving after it opened: the performance summary's capture read
// on the model's workers, the backup sheet's own look for saves, an update offered later.
// Once it is in, the sheet's title and every row lie whole inside the sheet, and the sheet
// inside the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/live_library.h"
#include "model/ports/saves_center.h"
#include "play/capture_recorder.h"
#include "play/frame_statistics.h"
#include "support/qt/whole_inside.h"
#include "support/test_support.h"
#include "ui/game/performance_result_sheet.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/library/placeholder_view.h"
#include "ui/library/window_sheets.h"
#include "ui/settings/save_sheets.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Sheet = LibraryUIState::Sheet;

// A saves centre whose looks for saves end only when the test lets them, the way a look on
// the live centre's workers ends some time after the sheet opened.
class LateSaves final : public SavesCenterStandIn {
 public:
  void lookForSaves(std::function<void(Overview)> done) override {
    pending.push_back(std::move(done));
  }
  // Ends every look out with three games' saves found.
  void finish() {
    Overview overview;
    for (int index = 0; index < 3; ++index) {
      const std::string id = "g" + std::to_string(index);
      overview.rows.push_back(
          Row{.game = GameID{id},
              .title = "Game " + std::to_string(index),
              .summary = "2 folders, 3 MB.",
              .notes = {"Steam Cloud keeps this game's saves too; its folders are backed up "
                        "here as well, so a copy stays on this computer."},
              .canBackUp = true});
    }
    overview.place = "the Backups folder in the app's data folder";
    overview.coverage = "Backups look in each game's Windows environment and in the folders "
                        "its save list names outside it.";
    for (auto& done : std::exchange(pending, {}))
      if (done) done(overview);
  }
  std::vector<std::function<void(Overview)>> pending;
};

// A finished capture of g0 as the recorder leaves it: a minute of frames and their summary.
void writeCapture() {
  const fs::path folder = PerformanceCapture::root() / "g0-20261230-201500";
  std::string frames;
  for (int step = 0; step < 120; ++step) {
    frames += std::to_string(1000.0 + step * 0.5) +
              " 2026-12-30 20:15:00.000 Game.exe[32:1a2b] metal-HUD: " +
              std::to_string(100 + step * 30) + ", 1.0, 500";
    // Thirty frames each half second, a slow one now and then.
    for (int frame = 0; frame < 30; ++frame)
      frames += (step % 17 == 5 && frame == 3) ? ", 72, 8" : ", 16.6, 8";
    frames += "\n";
  }
  testing::writeFile(folder / "frames.log", frames);
  const std::optional<std::string> summary =
      PerformanceCapture::summary(folder, PerformanceCapture::Options{}).encoded();
  ASSERT_TRUE(summary);
  testing::writeFile(folder / "summary.json", *summary);
  testing::writeFile(folder / "engine.txt", "9.0\n");
}

class HostedSheetsWindowTest : public testing::LiveLibrary {
 protected:
  void SetUp() override {
    writeGames(3);
    writeCapture();
    start({.filePicker = false, .adjust = [this](ModelSetup& setup) { setup.ports.saves = saves; }});
    ASSERT_NE(libraryRoot(), nullptr);
    window->resize(1280, 820);
    window->show();
    model->select("g0");
    serve();
  }

  SheetHost* host() const { return libraryRoot()->sheetHost(); }

  // Publishes the model's view with a change, as the model does when it learns something.
  void publishWith(const std::function<void(ViewState&)>& change) {
    auto next = std::make_shared<ViewState>(*model->currentView());
    change(*next);
    views->publish(next);
    serve();
  }

  // What of the shown sheet is cut off: each visible text, label and button that is not
  // whole inside the sheet (and inside the part of any scrolling body that shows), or a
  // wrapped text given fewer lines than it needs; the sheet itself when it leaves the window.
  std::vector<std::string> cutOff() const {
    std::vector<std::string> found;
    QWidget* sheet = host()->content();
    if (!sheet) return {"no sheet is up"};
    QWidget* windowRoot = libraryRoot();
    const QRect inWindow(sheet->mapTo(windowRoot, QPoint(0, 0)), sheet->size());
    if (!windowRoot->rect().contains(inWindow))
      found.push_back("the sheet leaves the window");
    for (std::string& cut : testing::cutOffIn(*sheet)) found.push_back(std::move(cut));
    return found;
  }

  // The shown sheet's header title; empty without a header.
  std::string headerTitle() const {
    QWidget* sheet = host()->content();
    if (!sheet) return {};
    for (QWidget* child : sheet->findChildren<QWidget*>())
      if (auto* header = dynamic_cast<SheetHeader*>(child); header && header->isVisibleTo(sheet))
        return header->titleText()->text();
    return {};
  }

  template <class View>
  View* shown() const {
    return host()->content() ? dynamic_cast<View*>(host()->content()) : nullptr;
  }

  std::shared_ptr<LateSaves> saves = std::make_shared<LateSaves>();
};

TEST_F(HostedSheetsWindowTest, EachSheetIsWholeOnceWhatItShowsArrives) {
  struct Case {
    const char* name;
    // Opens the sheet as the player meets it.
    std::function<void()> open;
    // What the sheet shows, arriving after it opened; none where it comes by itself.
    std::function<void()> arrive;
    // Everything is in.
    std::function<bool()> arrived;
    // The header's title once it is in; none for sheets without a header.
    std::function<std::string()> title;
  };
  const auto ui = [this]() -> LibraryUIState& { return libraryRoot()->ui(); };
  const auto settled = [] { return true; };
  const std::vector<Case> cases = {
      {"the performance summary offered after a captured play",
       [&] { publishWith([](ViewState& state) { state.performanceResult = "g0"; }); }, {},
       [&] {
         auto* sheet = shown<PerformanceResultSheet>();
         return sheet && sheet->plotsLoaded() && sheet->chart() && !sheet->rows().empty();
       },
       [&] { return shown<PerformanceResultSheet>()->headerTitle().toStdString(); }},
      {"File ▸ Back Up Saves…",
       [&] {
         QAction* item = menuItem(QStringLiteral("File"), QStringLiteral("Back Up Saves\u2026"));
         ASSERT_NE(item, nullptr);
         item->trigger();
         ASSERT_TRUE(serveUntil([&] { return shown<SaveBackupSheet>() != nullptr; }));
         EXPECT_TRUE(shown<SaveBackupSheet>()->looking());
       },
       [&] { saves->finish(); },
       [&] {
         auto* sheet = shown<SaveBackupSheet>();
         return sheet && !sheet->looking() && sheet->covered().size() == 3u;
       },
       [] { return std::string("Back Up Every Game’s Saves?"); }},
      {"the update offered after the sheet opened",
       [&] { ui().show(Sheet{Sheet::Update{}}); },
       [&] {
         publishWith([](ViewState& state) {
           state.update = UpdateBadge::ready(
               "9.1",
               ReleaseNotes::of({{.kind = ReleaseNotes::Section::Kind::fresh,
                                  .heading = "New",
                                  .items = {"Sheets open as tall as what they show.",
                                            "The backup sheet lists every game it backs up, "
                                            "with what each keeps outside its environment."}}}),
               std::nullopt, true);
         });
       },
       settled, {}},
      {"an install notice",
       [&] {
         publishWith([](ViewState& state) {
           state.installNotice = InstallNotice{
               .gameID = "g1",
               .title = "Game 1 may not run well",
               .message = "Players report that Game 1 starts but stops at its first level. You "
                          "can install it anyway and try.",
               .confirm = "Install Anyway"};
         });
       },
       {}, settled, {}},
      {"game settings", [&] { ui().show(Sheet{Sheet::GameSettings{"g0"}}); }, {}, settled, {}},
      {"what's new", [&] { ui().show(Sheet{Sheet::WhatsNew{}}); }, {}, settled, {}},
      {"the run report", [&] { ui().show(Sheet{Sheet::RunReport{"g0", {}, "", false}}); }, {},
       settled, {}},
      {"the vote", [&] { ui().show(Sheet{Sheet::Vote{}}); }, {}, settled, {}},
      {"reporting games", [&] { ui().show(Sheet{Sheet::ReportGames{}}); }, {}, settled, {}},
      {"a game check", [&] { ui().show(Sheet{Sheet::GameCheck{std::nullopt}}); }, {}, settled, {}},
      {"adding a game", [&] { ui().show(Sheet{Sheet::AddGame{AddGameStart::chooser()}}); }, {},
       settled, {}},
      {"the week of play", [&] { ui().show(Sheet{Sheet::Palette{PaletteSheet{PaletteSheet::Week{}}}}); },
       {}, settled, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_TRUE(serveUntil([&] { return host()->content() != nullptr; })) << "no sheet opened";
    serve();
    if (c.arrive) c.arrive();
    ASSERT_TRUE(serveUntil(c.arrived)) << "what the sheet shows never came";
    // A few more rounds: a layout asked for while the data came in is done by then.
    for (int round = 0; round < 3; ++round) serve();
    EXPECT_EQ(dynamic_cast<PlaceholderView*>(host()->content()), nullptr) << "a stand-in is up";
    EXPECT_EQ(cutOff(), std::vector<std::string>{});
    if (c.title) {
      EXPECT_FALSE(c.title().empty());
      EXPECT_EQ(headerTitle(), c.title());
    }
    std::string name = "hosted-sheet-" + host()->shownID().value_or("none");
    std::replace(name.begin(), name.end(), ':', '-');
    testing::savePicture(*window, name);
    ui().show(std::nullopt);
    serve();
  }
}

}  // namespace
}  // namespace ombrel
