#include "ui/adding/add_game_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <deque>
#include <fstream>
#include <map>

#include "model/steam_store.h"
#include "model/view/view_state.h"
#include "support/qt/child_views.h"
#include "support/qt/qt_testing.h"
#include "support/string_table.h"
#include "support/test_support.h"
#include "ui/adding/add_game_frame.h"
#include "ui/adding/bring_folder_copy.h"
#include "ui/adding/import_folder_menu.h"
#include "ui/kit/elapsed_time.h"
#include "ui/kit/status_tag.h"
#include "ui/kit/text_block.h"
#include "ui/view_store.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::qtApp;
using testing::savePicture;

// Answers each question with the next path it holds.
class QueuedPicker final : public FilePicker {
 public:
  // The answer is given before choose() returns, so a test can check the outcome right after the
  // click that opened the panel. With no path left in the queue the answer is nullopt, meaning
  // that nothing was chosen.
  void choose(const Request& request, Answer answer) override {
    asked.push_back(request);
    std::optional<fs::path> next;
    // The front path is copied into next before it is popped; both belong to the if through the
    // comma.
    if (!answers.empty()) next = answers.front(), answers.pop_front();
    answer(next);
  }
  std::deque<fs::path> answers;
  std::vector<Request> asked;
};

// Finds one program in whichever folder it is asked about and accepts every game, so the flow can
// reach its last step without real game files.
class OneGameService final : public AddGameService {
 public:
  std::vector<ImportCandidateItem> importCandidates() const override { return {}; }
  std::vector<ProgramCandidate> programs(const fs::path& folder, std::stop_token) override {
    // The path is made up from the folder and never looked up on disk, so tests needn't create
    // game.exe.
    return {ProgramCandidate{folder / "game.exe", 10, 1, std::nullopt, false}};
  }
  std::vector<ProgramCandidate> runInstaller(const fs::path&, const std::string&,
                                             std::stop_token) override {
    return {};
  }
  std::string addGame(const std::string& name, const fs::path&, const fs::path&, bool,
                      std::stop_token) override {
    names.push_back(name);
    // The done step has to carry this fixed id, which shows that it comes from the service.
    return "game-1";
  }
  void bringOver(const std::vector<std::string>&) override {}
  ImportFolderItems lookInFolder(const fs::path&, const std::optional<std::string>&,
                                 std::stop_token) override {
    return {};
  }
  std::vector<std::string> names;
};

// Looks through all descendants by object name, not by the title on the button, so it finds the
// same button when the app speaks another language. Gives null when there is none, which tests use
// to check that a button is absent. The label is read as UTF-8 because some names end in an
// ellipsis character.
QAbstractButton* buttonNamed(QWidget& sheet, const char* label) {
  return sheet.findChild<QAbstractButton*>(QString::fromUtf8(label));
}

// Returns "(none)" for a missing block, so a test can tell it from a block that is there with
// empty text.
std::string textOf(QWidget& sheet, const char* name) {
  auto* block = testing::childView<TextBlock>(sheet, QString::fromUtf8(name));
  return block ? block->text() : std::string("(none)");
}

TEST(AddGameSheet, AddsAGameFolderFromTheChooserToTheDoneStep) {
  qtApp();
  testing::TempDir dir;
  fs::create_directories(dir / "Knights_of_Old");
  ManualMainQueue main;
  auto service = std::make_shared<OneGameService>();
  auto picker = std::make_shared<QueuedPicker>();
  picker->answers = {dir / "Knights_of_Old"};
  bool closed = false;
  AddGameSheet::Inputs in;
  in.actions.service = service;
  in.picker = picker;
  in.environment.main = &main;
  // Runs the work within the call, with a stop token that never asks it to stop. Its result still
  // reaches the sheet through the main queue, which is why main.drain() follows the clicks that
  // start work.
  in.environment.spawn = [](std::function<void(std::stop_token)> work) { work({}); };
  in.environment.dataRoot = dir / "data";
  in.close = [&] { closed = true; };
  AddGameSheet sheet(in);
  savePicture(sheet, "add_game_sheet_chooser");

  buttonNamed(sheet, "choice:Add a game folder")->click();
  ASSERT_EQ(picker->asked.size(), 1u);
  // Choosing a folder needs no filter, so the request carries no extensions.
  EXPECT_EQ(picker->asked[0].kind, FilePicker::Request::Kind::openFolder);
  EXPECT_TRUE(picker->asked[0].extensions.empty());
  main.drain();
  EXPECT_EQ(sheet.flow().step.kind, AddGameFlow::StepKind::programs);
  ASSERT_NE(sheet.findChild<QAbstractButton*>("program:game.exe"), nullptr);
  savePicture(sheet, "add_game_sheet_programs");
  buttonNamed(sheet, "Continue")->click();
  auto* name = sheet.findChild<QLineEdit*>("name");
  ASSERT_NE(name, nullptr);
  // The suggestion comes from the folder: Knights_of_Old gets spaces for its underscores.
  EXPECT_EQ(name->text(), "Knights of Old");
  savePicture(sheet, "add_game_sheet_name");
  // What the player types is the name the game is added under, trimmed.
  name->setText("  Old Knights ");
  // QLineEdit sends textEdited for typing but not for setText(), so the test sends it by hand;
  // without it the sheet wouldn't hear of the new name.
  emit name->textEdited(name->text());
  buttonNamed(sheet, "Add Game")->click();
  main.drain();
  EXPECT_EQ(service->names, std::vector<std::string>{"Old Knights"});
  // Equality of the whole step checks the id as well as the kind.
  EXPECT_EQ(sheet.flow().step, (AddGameFlow::Step{AddGameFlow::StepKind::done, "game-1"}));
  buttonNamed(sheet, "Done")->click();
  EXPECT_TRUE(closed);
}

TEST(AddGameSheet, ShowsWhyAChosenFileCannotBeUsed) {
  qtApp();
  testing::TempDir dir;
  // The temporary stream closes with this statement, so the file is complete before the picker
  // hands it over.
  std::ofstream(dir / "notes.txt") << "words";
  ManualMainQueue main;
  auto picker = std::make_shared<QueuedPicker>();
  picker->answers = {dir / "notes.txt"};
  AddGameSheet::Inputs in;
  in.actions.service = std::make_shared<OneGameService>();
  in.picker = picker;
  in.environment.main = &main;
  in.environment.spawn = [](std::function<void(std::stop_token)> work) { work({}); };
  AddGameSheet sheet(in);
  buttonNamed(sheet, "choice:Run an installer")->click();
  // The panel offers only installers; a file given some other way is still checked.
  ASSERT_EQ(picker->asked.size(), 1u);
  EXPECT_EQ(picker->asked[0].extensions, (std::vector<std::string>{"exe", "msi"}));
  // No drain comes between the click and this check: the refusal is on show as soon as the picker
  // has answered.
  EXPECT_EQ(textOf(sheet, "message"),
            "“notes.txt” isn’t a Windows installer. Choose an .exe or .msi file.");
  savePicture(sheet, "add_game_sheet_refusal");
}


TEST(AddGameStyles, LooksFollowTheButtonState) {
  // The three flags are passed in the order hover, pressed, enabled; the tables below depend on
  // it.
  auto state = [](bool hover, bool pressed, bool enabled) {
    ButtonState made;
    made.hover = hover;
    made.pressed = pressed;
    made.enabled = enabled;
    return made;
  };
  struct Primary {
    ButtonState state;
    double fill, opacity;
  };
  // The fill is 0.94 at rest and 1 under the pointer. A disabled button gets 0.35 whether hovered
  // or not, so disabled wins over hover. Pressing leaves the fill alone and lowers the opacity
  // from 1 to 0.85.
  for (const Primary& c : std::vector<Primary>{{state(false, false, true), 0.94, 1},
                                               {state(true, false, true), 1, 1},
                                               {state(true, false, false), 0.35, 1},
                                               {state(false, false, false), 0.35, 1},
                                               {state(true, true, true), 1, 0.85}}) {
    EXPECT_EQ(AddGamePrimaryStyle::look(c.state), (AddGamePrimaryStyle::Look{c.fill, c.opacity}));
  }
  struct Row {
    bool selected;
    ButtonState state;
    double fill, opacity;
  };
  // A selected row keeps its 0.07 fill with or without the pointer on it. An unselected one has
  // 0.04 when hovered and 0 at rest, and a disabled one stays at 0 even under the pointer.
  // Pressing lowers the opacity to 0.8.
  for (const Row& c : std::vector<Row>{{true, state(false, false, true), 0.07, 1},
                                       {true, state(true, false, true), 0.07, 1},
                                       {false, state(true, false, true), 0.04, 1},
                                       {false, state(false, false, true), 0, 1},
                                       {false, state(true, false, false), 0, 1},
                                       {false, state(true, true, true), 0.04, 0.8}}) {
    EXPECT_EQ(AddGameRowStyle{c.selected}.look(c.state), (AddGameRowStyle::Look{c.fill, c.opacity}))
        << c.selected;
  }
}

// A service with a list of import candidates; everything else answers nothing.
class CandidatesService final : public AddGameService {
 public:
  std::vector<ImportCandidateItem> importCandidates() const override { return found; }
  std::vector<ProgramCandidate> programs(const fs::path&, std::stop_token) override {
    return found_programs;
  }
  std::vector<ProgramCandidate> runInstaller(const fs::path&, const std::string&,
                                             std::stop_token) override {
    return {};
  }
  std::string addGame(const std::string&, const fs::path&, const fs::path&, bool,
                      std::stop_token) override {
    return "game-1";
  }
  // Each call adds one list, so a test sees both how often the sheet called and which ids went
  // together: {{"q2"}} is one call with one id.
  void bringOver(const std::vector<std::string>& ids) override { brought.push_back(ids); }
  ImportFolderItems lookInFolder(const fs::path& folder, const std::optional<std::string>& app,
                                 std::stop_token) override {
    // The folder and the app are noted before the prepared answer is returned, so tests can check
    // what was asked apart from what came back.
    looked.push_back({folder, app});
    return look;
  }
  // What importCandidates() returns; tests fill it before opening the sheet, as the chooser's rows
  // come from it.
  std::vector<ImportCandidateItem> found;
  // The prepared answer of lookInFolder(), the same for each folder.
  ImportFolderItems look;
  std::vector<std::pair<fs::path, std::optional<std::string>>> looked;
  std::vector<ProgramCandidate> found_programs;
  std::vector<std::vector<std::string>> brought;
};

// The item starts on the same volume as the library, so it adds nothing to the size of a copy; a
// test that wants a real copy turns sameVolume off and sets a size.
ImportCandidateItem candidate(std::string id, std::string app) {
  ImportCandidateItem item;
  item.id = std::move(id);
  item.app = std::move(app);
  item.sameVolume = true;
  return item;
}

// Holds all that a sheet needs and must outlive the sheet, since the inputs point at main and
// views and their hooks capture this object. Tests declare the harness first and the sheet after
// it, so the sheet is destroyed first. For the same reason a harness can't be copied or moved once
// it is built.
struct SheetHarness {
  explicit SheetHarness(ViewState state = {}) : views(std::make_shared<const ViewState>(state)) {
    qtApp();
    in.actions.service = service;
    in.picker = picker;
    in.environment.main = &main;
    // Work is put aside instead of run, which lets a test look at a step while its job is still
    // waiting.
    in.environment.spawn = [this](std::function<void(std::stop_token)> work) {
      jobs.push_back(std::move(work));
    };
    in.environment.dataRoot = dir / "data";
    // This clock gives the time of day and is separate from the one in main: advancing the queue
    // doesn't change now, and changing now fires no timer.
    in.environment.now = [this] { return now; };
    in.close = [this] { calls.push_back("close"); };
    in.views = &views;
  }
  // Builds the sheet from in as it stands, so hooks have to be set before this call. Showing the
  // window and letting Qt handle its events gives the widgets real positions and visibility, on
  // which the checks of y(), scroll ranges and isVisible() rely.
  std::unique_ptr<AddGameSheet> open(AddGameStart start = AddGameStart::chooser()) {
    in.start = std::move(start);
    auto sheet = std::make_unique<AddGameSheet>(in);
    sheet->show();
    QApplication::processEvents();
    return sheet;
  }
  // Runs the waiting jobs first and then the main queue, where their results arrive. A job started
  // by another job is still picked up by the loop, but one started by the drain at the end waits
  // for the next settle().
  void settle() {
    while (!jobs.empty()) {
      // The job is taken out of the list before it runs, so it may add others without disturbing
      // itself.
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job({});
    }
    main.drain();
  }

  testing::TempDir dir;
  ManualMainQueue main;
  std::deque<std::function<void(std::stop_token)>> jobs;
  std::shared_ptr<CandidatesService> service = std::make_shared<CandidatesService>();
  std::shared_ptr<QueuedPicker> picker = std::make_shared<QueuedPicker>();
  // The starting value has no meaning of its own; tests add seconds to it and read the difference.
  std::int64_t now = 1'000'000;
  // One log for several hooks, so that their order can be checked, such as closing before playing.
  std::vector<std::string> calls;
  ViewStore views;
  AddGameSheet::Inputs in;
};

TEST(AddGameSheet, ChooserOffersEachWayAndEachApplicationToBringGamesFrom) {
  SheetHarness h;
  // Two games from one app and none from CrossOver, so the one app's row can be pressed and the
  // other's can't.
  h.service->found = {candidate("q1", "Quarlo"), candidate("q2", "Quarlo")};
  auto sheet = h.open();
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Add a Game");
  for (const char* row : {"choice:From Steam", "choice:Run an installer",
                          "choice:Add a game folder", "choice:Bring from CrossOver",
                          "choice:Bring from Quarlo"})
    EXPECT_NE(buttonNamed(*sheet, row), nullptr) << row;
  // CrossOver is always offered, first, and can't be pressed without games.
  auto* crossOver = buttonNamed(*sheet, "choice:Bring from CrossOver");
  EXPECT_FALSE(crossOver->isEnabled());
  // The chevron goes with rows that lead somewhere, so the disabled row has none.
  EXPECT_EQ(crossOver->findChild<QWidget*>("chevron"), nullptr);
  EXPECT_EQ(textOf(*crossOver, "detail"), "No games found in CrossOver.");
  auto* quarlo = buttonNamed(*sheet, "choice:Bring from Quarlo");
  EXPECT_TRUE(quarlo->isEnabled());
  EXPECT_NE(quarlo->findChild<QWidget*>("chevron"), nullptr);
  // A smaller y lies higher, so this checks the order on screen.
  EXPECT_LT(crossOver->y(), quarlo->y());
  // No Steam search in the actions: the footer offers only Cancel.
  EXPECT_EQ(buttonNamed(*sheet, "Find a Steam Game…"), nullptr);
  EXPECT_NE(buttonNamed(*sheet, "Cancel"), nullptr);
  savePicture(*sheet, "add_game_sheet_chooser_apps");

  quarlo->click();
  // The step carries the app's name, which decides whose games it lists.
  EXPECT_EQ(sheet->flow().step, (AddGameFlow::Step{AddGameFlow::StepKind::bringOver, "Quarlo"}));
  // Both games start out ticked, without a click.
  EXPECT_EQ(sheet->flow().selected, (std::set<std::string>{"q1", "q2"}));
}

// Whether pressing the row leads to the setup step or out to Steam depends on the store's state in
// the view state. When Steam is opened, the sheet closes if the hook returns true and stays on the
// chooser if it returns false.
TEST(AddGameSheet, FromSteamSetsSteamUpOrOpensItAsItsStoreStands) {
  using State = StoreItem::State;
  struct Case {
    State state;
    bool opens;
    bool answer;
    AddGameFlow::StepKind step;
    bool closed;
  };
  // Read the third row as: needs attention, so openSteam is called once, it returns true, the step
  // stays the chooser and the sheet closes. In the first two rows the hook isn't called, so its
  // answer has no effect.
  const Case cases[] = {
      {State::notSetUp(), false, true, AddGameFlow::StepKind::steamSetup, false},
      {State::settingUp("setup"), false, true, AddGameFlow::StepKind::steamSetup, false},
      {State::needsAttention("issue"), true, true, AddGameFlow::StepKind::chooser, true},
      {State::ready(), true, false, AddGameFlow::StepKind::chooser, false},
  };
  for (const Case& c : cases) {
    ViewState state;
    state.stores = {StoreItem{Store::steam, c.state}};
    SheetHarness h(state);
    int opened = 0;
    // Set before open(), as the sheet is built from these inputs. The count tells a call that
    // returned false from no call at all.
    h.in.actions.openSteam = [&] {
      ++opened;
      return c.answer;
    };
    auto sheet = h.open();
    buttonNamed(*sheet, "choice:From Steam")->click();
    EXPECT_EQ(opened, c.opens ? 1 : 0);
    EXPECT_EQ(sheet->flow().step.kind, c.step);
    EXPECT_EQ(!h.calls.empty(), c.closed);
    if (c.step == AddGameFlow::StepKind::steamSetup) {
      // While Steam is being set up the step says so and can't start it again.
      const bool settingUp = c.state.is<State::SettingUp>();
      ASSERT_NE(buttonNamed(*sheet, "Set Up Steam"), nullptr);
      EXPECT_EQ(buttonNamed(*sheet, "Set Up Steam")->isEnabled(), !settingUp);
      EXPECT_EQ(sheet->findChild<QWidget*>("settingUpSteam") != nullptr, settingUp);
      if (settingUp) savePicture(*sheet, "add_game_sheet_steam_setup");
    }
  }
}

TEST(AddGameSheet, ChooserRowsFadeAtTheBottomWhileMoreLieBelow) {
  SheetHarness h;
  // Six apps give more rows than the sheet has room for, which the scroll range confirms further
  // down.
  for (const char* app : {"Quarlo", "Heroic", "Whisky", "Bottles", "Lutris", "Porting Kit"})
    h.service->found.push_back(candidate(app, app));
  auto sheet = h.open();
  auto* scroll = sheet->findChild<QScrollArea*>("chooserRows");
  ASSERT_NE(scroll, nullptr);
  auto* fade = scroll->findChild<QWidget*>("rowsFade");
  ASSERT_NE(fade, nullptr);
  // A maximum above 0 means the rows are taller than the area that shows them; without this the
  // checks of the fade would prove nothing.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(fade->isVisible());
  savePicture(*sheet, "add_game_sheet_chooser_scrolling");
  // At the very end no row lies below, so the fade has to go.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  EXPECT_FALSE(fade->isVisible());

  // The opposite case: without candidates the rows fit, so the fade is hidden though nobody
  // scrolled. The widget itself still exists.
  SheetHarness few;
  auto short_ = few.open();
  auto* fits = short_->findChild<QScrollArea*>("chooserRows");
  EXPECT_FALSE(fits->findChild<QWidget*>("rowsFade")->isVisible());
}

TEST(AddGameSheet, DoneStepShowsTheTagTheCoverOfferAndPlaysAfterClosing) {
  ViewState state;
  // This game has the id that the service returns for an added game, so the done step finds it in
  // the view state and takes the title and the support words from there.
  GameItem game;
  game.id = "game-1";
  game.title = "Knights of Old";
  game.primary = PrimaryAction::play();
  game.support = GameItem::Compat{"Runs", "It runs well.", false};
  state.games = {game};
  SheetHarness h(state);
  fs::create_directories(h.dir / "Knights");
  h.service->found_programs = {ProgramCandidate{h.dir / "Knights/knights.exe", 10, 1,
                                                std::nullopt, false}};
  // Answers within the call with a single match, so the cover offer needs no further waiting.
  h.in.actions.coverMatches = [](const std::string& title,
                                 AppModel::Answer<std::vector<TitleMatch>> answer) {
    answer(std::vector<TitleMatch>{TitleMatch{42, title + " Remastered", false}}, nullptr);
  };
  std::vector<std::pair<std::int64_t, std::string>> covers;
  h.in.actions.useCover = [&](std::int64_t appID, const std::string& id) {
    covers.emplace_back(appID, id);
  };
  h.in.actions.play = [&](const std::string& id) { h.calls.push_back("play " + id); };
  auto sheet = h.open(AddGameStart::folder(h.dir / "Knights"));
  // The folder is given at the start, so the sheet opens with a search for programs that waits in
  // the job list; this runs it.
  h.settle();
  buttonNamed(*sheet, "Continue")->click();
  buttonNamed(*sheet, "Add Game")->click();
  // Adding the game is a second job, queued by the click above.
  h.settle();
  ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::done);
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Knights of Old is in your library");
  // The first sentence is the one in the game's support entry; the hint about settings follows it.
  EXPECT_EQ(textOf(*sheet, "explanation"),
            "It runs well. If it doesn’t start, Game Settings has options to try.");
  EXPECT_NE(sheet->findChild<QWidget*>("coverOffer"), nullptr);
  EXPECT_NE(buttonNamed(*sheet, "Game Settings…"), nullptr);
  savePicture(*sheet, "add_game_sheet_done_cover");
  // The offer's button is found by its place inside the offer, as its type is enough there.
  auto* use = sheet->findChild<QWidget*>("coverOffer")->findChild<QAbstractButton*>();
  ASSERT_NE(use, nullptr);
  use->click();
  // The match's id 42 is paired with the id of the new game, not with its title.
  EXPECT_EQ(covers, (std::vector<std::pair<std::int64_t, std::string>>{{42, "game-1"}}));
  // Using the cover takes the offer away and puts the confirmation in its place, so it can't be
  // used twice.
  EXPECT_EQ(sheet->findChild<QWidget*>("coverOffer"), nullptr);
  EXPECT_EQ(textOf(*sheet, "coverAdded"), "Cover added.");
  savePicture(*sheet, "add_game_sheet_done_cover_used");
  buttonNamed(*sheet, "Play")->click();
  // The sheet closes first and the game starts after that.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"close", "play game-1"}));
}

// The view state is empty here, as it is until the new game has been loaded. The title then comes
// from the name it was added under, the tag falls back to Untested, and Play is offered all the
// same. With no coverMatches hook there is no cover offer.
TEST(AddGameSheet, DoneStepBeforeTheGameIsShownReadsUntestedAndOffersPlay) {
  SheetHarness h;
  fs::create_directories(h.dir / "Knights");
  h.service->found_programs = {ProgramCandidate{h.dir / "Knights/knights.exe", 10, 1,
                                                std::nullopt, false}};
  auto sheet = h.open(AddGameStart::folder(h.dir / "Knights"));
  h.settle();
  buttonNamed(*sheet, "Continue")->click();
  buttonNamed(*sheet, "Add Game")->click();
  h.settle();
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Knights is in your library");
  auto* tag = testing::childView<StatusTag>(*sheet, "supportTag");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text(), "Untested");
  EXPECT_EQ(sheet->findChild<QWidget*>("coverOffer"), nullptr);
  EXPECT_NE(buttonNamed(*sheet, "Play"), nullptr);
  savePicture(*sheet, "add_game_sheet_done");
}

// Every text and button title the sheet shows now.
std::vector<std::string> shownTexts(QWidget& sheet) {
  std::vector<std::string> texts;
  // isVisibleTo() asks whether a block would show if the sheet did, so texts on hidden parts are
  // left out whatever the state of the sheet's own window.
  for (auto* block : testing::childViews<TextBlock>(sheet))
    if (block->isVisibleTo(&sheet)) texts.push_back(block->text());
  for (auto* button : sheet.findChildren<QAbstractButton*>())
    if (button->isVisibleTo(&sheet) && !button->text().isEmpty())
      texts.push_back(button->text().toStdString());
  return texts;
}

// The sentences with values in them, on the steps a folder without a game and a folder with
// one lead to, in English and in a second language whose table reorders the values.
TEST(AddGameSheet, SentencesWithValuesSpeakTheAppsLanguage) {
  // One language with its table of translations, and for each of three steps the full texts that
  // must be on show.
  struct Case {
    const char* language;
    std::map<std::string, std::string> table;
    std::vector<std::string> chooser, nothingFound, nameStep;
  };
  // The numbered %1$@ lets a translation use a value in another place or less often: the English
  // sentence names the app twice, the German one once. In the same way "Copy into %@" becomes "In
  // Ombrel kopieren". English needs no table, since its sentences are the keys. The German lists
  // hold just the sentences that the German table translates.
  const std::vector<Case> cases{
      {"en",
       {},
       {"Add a Game", "Bring from Quarlo", "Install a game in Steam. It shows up here on its own."},
       {"Ombrel didn’t find a game program in this folder.",
        "Choose it yourself. It’s usually named after the game.", "Which program starts the game?",
        "Choose Program…"},
       {"What’s the game called?", "Run from this folder",
        "Ombrel runs it from this folder. If you move it later, Ombrel asks you to find it.",
        "Copy into Ombrel",
        "Makes a copy in Ombrel’s games space. On the same volume it shares the original’s data "
        "and takes no extra space until either changes."}},
      {"de",
       {{"Bring from %@", "Aus %@ holen"},
        {"%@ didn’t find a game program in this folder.",
         "%@ hat in diesem Ordner kein Spielprogramm gefunden."},
        {"%1$@ runs it from this folder. If you move it later, %1$@ asks you to find it.",
         "Verschiebst du den Ordner, fragt %1$@ nach ihm."},
        {"Copy into %@", "In %@ kopieren"},
        {"What’s the game called?", "Wie heißt das Spiel?"}},
       {"Aus Quarlo holen"},
       {"Ombrel hat in diesem Ordner kein Spielprogramm gefunden."},
       {"Wie heißt das Spiel?", "Verschiebst du den Ordner, fragt Ombrel nach ihm.",
        "In Ombrel kopieren"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The returned object is kept in a variable so that it lives until the end of this round.
    const auto language = testing::speak({c.language}, c.table);
    const auto expectShown = [](QWidget& sheet, const std::vector<std::string>& wanted) {
      const std::vector<std::string> shown = shownTexts(sheet);
      // Whole texts are compared, so a sentence with a value left out or in the wrong place fails.
      for (const std::string& text : wanted)
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
    };
    // This service finds no programs, so the chosen folder leads to the nothingFound step.
    SheetHarness empty;
    empty.service->found = {candidate("q1", "Quarlo")};
    fs::create_directories(empty.dir / "Empty");
    empty.picker->answers = {empty.dir / "Empty"};
    auto sheet = empty.open();
    expectShown(*sheet, c.chooser);
    buttonNamed(*sheet, "choice:Add a game folder")->click();
    empty.settle();
    ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::nothingFound);
    expectShown(*sheet, c.nothingFound);

    SheetHarness found;
    // With sharing allowed, the name step shows the longer sentence about the copy, which the
    // English list expects.
    found.in.environment.canShare = [](const fs::path&) { return true; };
    fs::create_directories(found.dir / "Knights");
    found.service->found_programs = {
        ProgramCandidate{found.dir / "Knights" / "knights.exe", 2048, 1, std::nullopt, false}};
    auto named = found.open(AddGameStart::folder(found.dir / "Knights"));
    found.settle();
    // Buttons keep their English object names in both rounds, so the same clicks work in German.
    buttonNamed(*named, "Continue")->click();
    ASSERT_EQ(named->flow().step.kind, AddGameFlow::StepKind::name);
    expectShown(*named, c.nameStep);
    savePicture(*named, std::string("add_game_sheet_name_") + c.language);
  }
}

// The copy's detail promises shared data only where the games bottle's volume can clone the
// folder; on another volume or a file system without reflinks (ext4) it takes its whole size.
TEST(AddGameSheet, TheCopyPromisesNoExtraSpaceOnlyWhereItCanShareTheData) {
  const std::string shares =
      "Makes a copy in Ombrel’s games space. On the same volume it shares the original’s data "
      "and takes no extra space until either changes.";
  // This text is also the beginning of the longer one, so the checks below compare whole texts;
  // looking for a part would find it in both cases.
  const std::string plain = "Makes a copy in Ombrel’s games space.";
  for (const bool canShare : {true, false}) {
    SCOPED_TRACE(canShare);
    SheetHarness h;
    std::vector<fs::path> asked;
    h.in.environment.canShare = [&](const fs::path& folder) {
      asked.push_back(folder);
      return canShare;
    };
    fs::create_directories(h.dir / "Knights");
    h.service->found_programs = {
        ProgramCandidate{h.dir / "Knights" / "knights.exe", 2048, 1, std::nullopt, false}};
    auto sheet = h.open(AddGameStart::folder(h.dir / "Knights"));
    h.settle();
    buttonNamed(*sheet, "Continue")->click();
    ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::name);
    // Exactly one question, about the game's own folder, has been asked by the time the name step
    // shows.
    EXPECT_EQ(asked, std::vector<fs::path>{h.dir / "Knights"});
    const std::vector<std::string> shown = shownTexts(*sheet);
    const std::string& wanted = canShare ? shares : plain;
    const std::string& unwanted = canShare ? plain : shares;
    EXPECT_NE(std::find(shown.begin(), shown.end(), wanted), shown.end());
    // The other sentence must be absent, so the sheet can't show both.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), unwanted), shown.end());
  }
}

TEST(AddGameSheet, ProgramsStepShowsHiddenProgramsOnlyWhenAsked) {
  SheetHarness h;
  fs::create_directories(h.dir / "Knights");
  auto program = [&](const char* name, bool hidden) {
    return ProgramCandidate{h.dir / "Knights" / name, 2048, 1, std::nullopt, hidden};
  };
  // Two of the five programs are marked hidden, so three rows show at first and five after the
  // toggle. They are mixed in with the others, so cutting the list off after the third wouldn't
  // do.
  h.service->found_programs = {program("knights.exe", false), program("setup.exe", true),
                               program("editor.exe", false), program("unins000.exe", true),
                               program("config.exe", false)};
  auto sheet = h.open(AddGameStart::folder(h.dir / "Knights"));
  h.settle();
  auto rows = [&] {
    int shown = 0;
    // Counts the rows that exist, visible or not, so hidden programs must have no row at all until
    // they are asked for.
    for (auto* button : sheet->findChildren<QAbstractButton*>())
      if (button->objectName().startsWith("program:")) ++shown;
    return shown;
  };
  EXPECT_EQ(rows(), 3);
  auto* toggle = buttonNamed(*sheet, "showAll");
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text().toStdString(), "Show All Programs");
  savePicture(*sheet, "add_game_sheet_programs_few");
  toggle->click();
  EXPECT_EQ(rows(), 5);
  // The button is looked up again, so the check doesn't depend on the click having kept the old
  // one.
  EXPECT_EQ(buttonNamed(*sheet, "showAll")->text().toStdString(), "Show Fewer Programs");
  // Picking a row chooses its program.
  buttonNamed(*sheet, "program:editor.exe")->click();
  // The flow stores the full path of the program, not the short name on the row.
  EXPECT_EQ(sheet->flow().chosen, h.dir / "Knights/editor.exe");
  EXPECT_NE(buttonNamed(*sheet, "Back"), nullptr);
  // Choosing another program offers only programs.
  buttonNamed(*sheet, "Choose Another…")->click();
  ASSERT_EQ(h.picker->asked.size(), 1u);
  // An .msi is an installer and can't be the program that starts a game, so unlike the installer
  // panel this one asks for .exe alone.
  EXPECT_EQ(h.picker->asked[0].extensions, std::vector<std::string>{"exe"});
}

TEST(AddGameSheet, TheRunningStepSpeaksOfPreparingUntilTheInstallersWindowIsUp) {
  SheetHarness h;
  // Copies a real program from the fixtures, so the installer handed to the sheet exists on disk.
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/game.exe", h.dir / "setup.exe");
  bool showing = false;
  int shows = 0;
  // The sheet asks this hook again on later ticks, so changing the variable is enough to bring the
  // window up.
  h.in.actions.installerShowing = [&] { return showing; };
  h.in.actions.showInstaller = [&] { ++shows; };
  auto sheet = h.open(AddGameStart::installer(h.dir / "setup.exe"));
  h.settle();
  buttonNamed(*sheet, "Continue")->click();
  // No settle() follows the click: the installer's job stays in the list, which holds the sheet on
  // this step for the rest of the test.
  ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::installerRunning);
  // The engine and the bottle are made ready first: no installer window to follow yet.
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Preparing the installer");
  EXPECT_EQ(textOf(*sheet, "runningWords").find("Follow the steps"), std::string::npos);
  EXPECT_EQ(buttonNamed(*sheet, "Show Installer"), nullptr);
  savePicture(*sheet, "add_game_sheet_preparing");
  // Both clocks have to move: now gives the time that is read, and advancing main by a second lets
  // the sheet's tick fire and read it.
  h.now += 30;
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
  // A tick alone doesn't change the words; they wait for the installer's window, however long the
  // preparing takes.
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Preparing the installer");
  // Its window came up: the step now tells the player to follow it, the clock runs on.
  showing = true;
  // Added to the 30 seconds from before, this makes the 31 that the clock shows below, so the
  // count wasn't started anew when the window came up.
  h.now += 1;
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Running the installer");
  EXPECT_EQ(textOf(*sheet, "runningWords"),
            "Follow the steps in the installer’s window. Keep the folder it suggests.");
  ASSERT_NE(sheet->elapsed(), nullptr);
  EXPECT_EQ(sheet->elapsed()->text(), "0:31");
  ASSERT_NE(buttonNamed(*sheet, "Show Installer"), nullptr);
  buttonNamed(*sheet, "Show Installer")->click();
  EXPECT_EQ(shows, 1);
  buttonNamed(*sheet, "Cancel")->click();
  // The sheet is destroyed and the queue is run once more, so a tick that still reached for it
  // would show up here.
  sheet.reset();
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
}

TEST(AddGameSheet, ARunningInstallerCountsItsTimeOnTheQueuesClock) {
  SheetHarness h;
  fs::copy_file(testing::sourceDir() / "tests/fixtures/pe/game.exe", h.dir / "setup.exe");
  bool busy = false;
  std::vector<bool> reports;
  // Tells the owner of the sheet whether work is going on; the last report is what busy holds.
  h.in.reportBusy = [&](bool now) {
    busy = now;
    reports.push_back(now);
  };
  auto sheet = h.open(AddGameStart::installer(h.dir / "setup.exe"));
  h.settle();
  // An installer first asks for the game's name; Continue then starts it.
  ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::installerName);
  buttonNamed(*sheet, "Continue")->click();
  ASSERT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::installerRunning);
  EXPECT_TRUE(busy);
  ASSERT_NE(sheet->elapsed(), nullptr);
  EXPECT_EQ(sheet->elapsed()->text(), "0:00");
  h.now += 65;
  // One tick is enough though 65 seconds have gone by, because the time shown is taken from now
  // and not from the number of ticks.
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
  EXPECT_EQ(sheet->elapsed()->text(), "1:05");
  h.now += 3600;
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
  // 65 + 3600 = 3665 seconds, which is 1 hour, 1 minute and 5 seconds; from an hour on the minutes
  // get two digits.
  EXPECT_EQ(sheet->elapsed()->text(), "1:01:05");
  savePicture(*sheet, "add_game_sheet_running");
  // Closing reports idle and stops both the installer's job and the clock.
  buttonNamed(*sheet, "Cancel")->click();
  EXPECT_FALSE(busy);
  EXPECT_EQ(h.calls, std::vector<std::string>{"close"});
  // The job was never run, so it is the cancelling that has to clear it from the flow.
  EXPECT_FALSE(sheet->flow().hasJob());
  sheet.reset();
  h.main.advance(std::chrono::seconds(1));
  h.main.drain();
}

// The ticks decide the count on the button, the size in the note and the ids handed over.
// Unticking and ticking again checks that all of these follow the current ticks and not the first
// selection.
TEST(AddGameSheet, BringOverTicksTheAppsNewGamesAndHandsTheTickedOnesToTheService) {
  SheetHarness h;
  auto other = candidate("q1", "Quarlo");
  other.title = "Harbour";
  // On another volume the data really has to be copied, so this game's size counts in the note.
  other.sameVolume = false;
  other.size = 3'000'000'000;
  auto second = candidate("q2", "Quarlo");
  second.title = "Lighthouse";
  auto owned = candidate("q3", "Quarlo");
  owned.title = "Keeper";
  owned.inOmbrel = true;
  // Three games of one app, one of them already in the library, and one game of another app, which
  // must not appear in this list.
  h.service->found = {other, second, owned, candidate("c1", "CrossOver")};
  auto sheet = h.open();
  buttonNamed(*sheet, "choice:Bring from Quarlo")->click();
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Bring games from Quarlo");
  // A game already in the library can't be ticked and never counts.
  EXPECT_FALSE(buttonNamed(*sheet, "game:q3")->isEnabled());
  EXPECT_EQ(buttonNamed(*sheet, "game:c1"), nullptr);
  // Two, not three: the owned game is left out of the count.
  EXPECT_EQ(buttonNamed(*sheet, "bringOver")->text().toStdString(), "Bring Over 2 Games");
  // 3'000'000'000 bytes read as 3 GB in steps of a thousand. The other ticked game lies on the
  // same volume and adds nothing.
  EXPECT_EQ(textOf(*sheet, "copyNote"), "This copies 3 GB and can take a while.");
  savePicture(*sheet, "add_game_sheet_bring_over");
  buttonNamed(*sheet, "game:q2")->click();
  EXPECT_EQ(buttonNamed(*sheet, "bringOver")->text().toStdString(), "Bring Over 1 Game");
  buttonNamed(*sheet, "game:q1")->click();
  // With nothing ticked the button loses its number and can't be pressed, so an empty list never
  // reaches the service from here.
  EXPECT_EQ(buttonNamed(*sheet, "bringOver")->text().toStdString(), "Bring Over");
  EXPECT_FALSE(buttonNamed(*sheet, "bringOver")->isEnabled());
  buttonNamed(*sheet, "game:q2")->click();
  buttonNamed(*sheet, "bringOver")->click();
  // One call with the single game that was ticked again; it is made by the click itself, without
  // settle().
  EXPECT_EQ(h.service->brought, (std::vector<std::vector<std::string>>{{"q2"}}));
  EXPECT_EQ(h.calls, std::vector<std::string>{"close"});
}

// Opens the app menu under "Bring from another app" and presses one of its rows.
void chooseFromFolderMenu(SheetHarness& h, AddGameSheet& sheet, const char* row) {
  // The ASSERT checks need a function that returns void, and a failed one leaves this helper but
  // not the test that called it.
  buttonNamed(sheet, "choice:Bring from another app")->click();
  ASSERT_NE(sheet.folderMenu(), nullptr);
  savePicture(*sheet.folderMenu(), "add_game_sheet_folder_menu");
  auto* pressed = sheet.folderMenu()->findChild<QAbstractButton*>(QString::fromUtf8(row));
  ASSERT_NE(pressed, nullptr) << row;
  pressed->click();
  // The menu goes before the panel opens.
  EXPECT_EQ(sheet.folderMenu(), nullptr);
  // The panel is asked for through the main queue, so it opens on the drain below. By the end of
  // that drain the picker has answered too, and the search for games waits in the job list.
  EXPECT_TRUE(h.picker->asked.empty());
  h.main.drain();
}

TEST(AddGameSheet, BringingFromAFolderLooksThereAndBringsTheNewGamesOver) {
  SheetHarness h;
  fs::create_directories(h.dir / "Games/Heroic");
  auto harbour = candidate("f1", "Heroic");
  harbour.title = "Harbour";
  harbour.foundIn = "Heroic › Prefixes";
  auto keeper = candidate("f2", "Heroic");
  keeper.title = "Keeper";
  keeper.inOmbrel = true;
  // The flag after the games tells that the look ended early, which the first of the notes checked
  // below explains. One of the two games is already in the library, so one is left to bring over.
  h.service->look = {{harbour, keeper}, true};
  h.picker->answers = {h.dir / "Games/Heroic"};
  auto sheet = h.open();
  // Pressing the row twice closes the menu again.
  buttonNamed(*sheet, "choice:Bring from another app")->click();
  ASSERT_NE(sheet->folderMenu(), nullptr);
  std::vector<std::string> rows;
  // Collected in the order the menu created its rows, so the list below checks their order too.
  for (auto* row : sheet->folderMenu()->findChildren<QAbstractButton*>())
    rows.push_back(row->objectName().toStdString());
  EXPECT_EQ(rows, (std::vector<std::string>{"hint:Lutris", "hint:Heroic", "hint:Bottles",
                                            "hint:PlayOnLinux", "hint:Another Folder…"}));
  buttonNamed(*sheet, "choice:Bring from another app")->click();
  EXPECT_EQ(sheet->folderMenu(), nullptr);

  chooseFromFolderMenu(h, *sheet, "hint:Heroic");
  ASSERT_EQ(h.picker->asked.size(), 1u);
  EXPECT_EQ(h.picker->asked[0].message, "Choose the folder or app your games are in.");
  // Index 1 is the second hint, the row that was pressed, so the panel opens at that app's usual
  // place.
  EXPECT_EQ(h.picker->asked[0].startFolder, ImportFolderHint::startFolder(ImportFolderHint::all()[1]));
  // The search is queued but hasn't run, which makes this step visible; settle() further down
  // moves the sheet on.
  EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::lookingInFolder);
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Bring games from Heroic");
  savePicture(*sheet, "add_game_sheet_looking_in_folder");
  h.settle();
  ASSERT_EQ(h.service->looked.size(), 1u);
  // The app of the pressed hint goes along with the folder, so the service knows whose games are
  // looked for.
  EXPECT_EQ(h.service->looked[0].second, "Heroic");
  EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::bringOverFolder);
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Bring games from Heroic");
  EXPECT_FALSE(buttonNamed(*sheet, "game:f2")->isEnabled());
  EXPECT_EQ(buttonNamed(*sheet, "bringOver")->text().toStdString(), "Bring Over 1 Game");
  std::vector<std::string> notes;
  for (auto* note : testing::childViews<TextBlock>(*sheet, "folderNote"))
    notes.push_back(note->text());
  // Both the texts and their order are checked, as more than one block has the name folderNote.
  EXPECT_EQ(notes, (std::vector<std::string>{BringFolderCopy::stoppedEarly(),
                                             BringFolderCopy::needsEpicStore()}));
  savePicture(*sheet, "add_game_sheet_bring_over_folder");
  buttonNamed(*sheet, "bringOver")->click();
  EXPECT_EQ(h.service->brought, (std::vector<std::vector<std::string>>{{"f1"}}));
  EXPECT_EQ(h.calls, std::vector<std::string>{"close"});
}

// The three ways to end up without games share one step and one title and differ in the body.
// Adding the folder as a game is offered just where the folder could be read and had no games in
// it.
TEST(AddGameSheet, AFolderWithNothingToBringSaysWhyOnItsStep) {
  struct Case {
    const char* what;
    const char* folder;  // under the harness folder; made unless it's "gone"
    const char* body;    // a part of it
    bool offersGameFolder;
  };
  // The last folder lies under dir / "data", which the harness uses as the data root, so it is
  // refused although it exists and can be read.
  const Case cases[] = {
      {"no games", "Bottles", "looked for Windows Steam and Battle.net games in “Bottles”", true},
      {"an unreadable folder", "gone", "can’t read the folder “gone”.", false},
      {"a folder inside the data root", "data/bottles", "“bottles” is inside ", false},
  };
  for (const auto& c : cases) {
    SheetHarness h;
    if (std::string(c.folder) != "gone") fs::create_directories(h.dir / c.folder);
    // The second path answers the panel that Choose Another Folder… opens at the end of each
    // round.
    h.picker->answers = {h.dir / c.folder, h.dir / "Bottles"};
    auto sheet = h.open();
    chooseFromFolderMenu(h, *sheet, "hint:Another Folder…");
    ASSERT_EQ(h.picker->asked.size(), 1u) << c.what;
    // This row stands for no app, so it suggests no folder and the request's start is an empty
    // path.
    EXPECT_EQ(h.picker->asked[0].startFolder, fs::path()) << c.what;
    h.settle();
    EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::nothingInFolder) << c.what;
    EXPECT_EQ(textOf(*sheet, "stepTitle"), "No games to bring over") << c.what;
    // Only a part is compared, since the rest of the body differs from case to case.
    EXPECT_NE(textOf(*sheet, "nothingBody").find(c.body), std::string::npos)
        << textOf(*sheet, "nothingBody");
    EXPECT_EQ(buttonNamed(*sheet, "Add a Game Folder…") != nullptr, c.offersGameFolder) << c.what;
    EXPECT_TRUE(h.service->brought.empty()) << c.what;
    savePicture(*sheet, std::string("add_game_sheet_nothing_in_folder_") +
                            (c.offersGameFolder ? "found" : "refused"));
    // Choosing another folder asks again where the last panel opened.
    buttonNamed(*sheet, "Choose Another Folder…")->click();
    ASSERT_EQ(h.picker->asked.size(), 2u) << c.what;
    // The new search hasn't run yet, so the step is reached even where the second folder was never
    // made.
    EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::lookingInFolder) << c.what;
    // Going back while the search still waits leads to the chooser, not to the result of the last
    // search.
    buttonNamed(*sheet, "Back")->click();
    EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::chooser) << c.what;
  }
}

// Opens the Steam find step with a search that waits until the test answers it.
struct SteamFindHarness : SheetHarness {
  // Setting findSteamGames is also what makes the footer offer its Find a Steam Game… button,
  // which openFind() presses. The hooks go in while the harness is built, before a sheet can be
  // opened.
  SteamFindHarness() {
    in.actions.findSteamGames = [this](const std::string& term,
                                       AppModel::Answer<std::vector<SteamGameResult>> answer) {
      // The term and its answer are stored together, so pending[i] belongs to terms[i] and a test
      // can answer searches in another order than they were made.
      terms.push_back(term);
      pending.push_back(std::move(answer));
    };
    in.actions.addSteamGame = [this](std::int64_t appID, AppModel::Answer<std::string> answer) {
      added.push_back(appID);
      // Holds the answer of the latest add; an older one is replaced.
      adding = std::move(answer);
    };
    in.actions.select = [this](const std::string& id) { calls.push_back("select " + id); };
  }
  std::unique_ptr<AddGameSheet> openFind() {
    auto sheet = open();
    buttonNamed(*sheet, "Find a Steam Game…")->click();
    return sheet;
  }
  // Types the term and presses Return in the search field.
  void search(AddGameSheet& sheet, const QString& term) {
    auto* field = sheet.findChild<QLineEdit*>("search");
    ASSERT_NE(field, nullptr);
    field->setText(term);
    // The field sends this for typing but not for setText(), so it is sent by hand to tell the
    // sheet of the new term.
    emit field->textEdited(term);
    // Return reaches the sheet as its shortcut.
    for (auto* shortcut : sheet.findChildren<QShortcut*>())
      if (shortcut->key() == QKeySequence(Qt::Key_Return)) emit shortcut->activated();
    QApplication::processEvents();
  }
  std::vector<std::string> terms;
  std::vector<AppModel::Answer<std::vector<SteamGameResult>>> pending;
  std::vector<std::int64_t> added;
  AppModel::Answer<std::string> adding;
};

// Gives the object names of the result rows in the order they were created; an empty list means
// that no results are on show.
std::vector<std::string> resultRows(AddGameSheet& sheet) {
  std::vector<std::string> rows;
  for (auto* button : sheet.findChildren<QAbstractButton*>())
    if (button->objectName().startsWith("steam:")) rows.push_back(button->objectName().toStdString());
  return rows;
}

TEST(AddGameSheet, SteamFindShowsEachSearchsAnswerInTurnAndAddsThePick) {
  SteamFindHarness h;
  auto sheet = h.openFind();
  EXPECT_EQ(textOf(*sheet, "stepTitle"), "Find a Steam Game");
  // There is no result to add yet, so the button starts out disabled.
  EXPECT_FALSE(buttonNamed(*sheet, "Add to Your Games")->isEnabled());
  // Spaces only search nothing.
  h.search(*sheet, "   ");
  EXPECT_TRUE(h.terms.empty());
  EXPECT_EQ(sheet->findChild<QWidget*>("searching"), nullptr);

  h.search(*sheet, " Lighthouse ");
  // The outer spaces are gone before the term reaches the search.
  ASSERT_EQ(h.terms, std::vector<std::string>{"Lighthouse"});
  EXPECT_NE(sheet->findChild<QWidget*>("searching"), nullptr);
  savePicture(*sheet, "add_game_sheet_steam_searching");
  h.search(*sheet, "Harbour");
  ASSERT_EQ(h.terms.size(), 2u);
  // The newer search answers first; the older answer changes nothing.
  h.pending[1](std::vector<SteamGameResult>{{20, "Harbour", std::nullopt},
                                            {21, "Harbour Lights", std::nullopt}},
               nullptr);
  h.pending[0](std::vector<SteamGameResult>{{10, "Lighthouse", std::nullopt}}, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(resultRows(*sheet), (std::vector<std::string>{"steam:20", "steam:21"}));
  // No row has been pressed, so the results arrive with one already picked.
  EXPECT_TRUE(buttonNamed(*sheet, "Add to Your Games")->isEnabled());
  savePicture(*sheet, "add_game_sheet_steam_results");

  h.search(*sheet, "Nothing Like It");
  // An empty list without an error is a real answer, so the step says that nothing matched instead
  // of showing a failure.
  h.pending[2](std::vector<SteamGameResult>{}, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(textOf(*sheet, "noMatch"), "No Steam games match “Nothing Like It”.");
  // The earlier results are gone, and the pick with them.
  EXPECT_FALSE(buttonNamed(*sheet, "Add to Your Games")->isEnabled());

  h.search(*sheet, "Harbour");
  h.pending[3](std::vector<SteamGameResult>{{20, "Harbour", std::nullopt},
                                            {21, "Harbour Lights", std::nullopt}},
               nullptr);
  QApplication::processEvents();
  // The second row is chosen so that the id added below can't come from the pick made at the
  // start.
  buttonNamed(*sheet, "steam:21")->click();
  buttonNamed(*sheet, "Add to Your Games")->click();
  EXPECT_EQ(h.added, std::vector<std::int64_t>{21});
  // A failed add keeps the sheet open with the store's words.
  h.adding(std::nullopt, std::make_exception_ptr(OmbrelError("Steam said no.")));
  QApplication::processEvents();
  EXPECT_EQ(textOf(*sheet, "message"), "Steam said no.");
  // Neither the selecting nor the closing may happen before the add has worked.
  EXPECT_TRUE(h.calls.empty());
  // The pick outlives the failure, so pressing the button again is enough for a second try.
  buttonNamed(*sheet, "Add to Your Games")->click();
  h.adding(std::string("steam:21"), nullptr);
  // The new game is selected first, while the sheet is still open, and the sheet closes after
  // that.
  EXPECT_EQ(h.calls, (std::vector<std::string>{"select steam:21", "close"}));
}

// An error's own words are shown when it has some. One whose text is just blanks gets the sentence
// about the connection instead, and a cancellation shows nothing, as it isn't a failure to report.
TEST(AddGameSheet, SteamFindSaysWhyASearchFailed) {
  struct Case {
    const char* what;
    // A pointer to the exception lets one table hold errors of different types.
    std::exception_ptr error;
    const char* shown;  // none for a cancellation
  };
  const Case cases[] = {
      {"unreachable", std::make_exception_ptr(SteamStoreClient::storeUnreachable()),
       "Couldn’t reach Steam. Check your connection and try again."},
      {"a blank error", std::make_exception_ptr(std::runtime_error(" \n")),
       "Couldn’t reach Steam. Check your connection and try again."},
      {"the store's own words", std::make_exception_ptr(OmbrelError("Steam is down for upkeep.")),
       "Steam is down for upkeep."},
      {"a cancellation", std::make_exception_ptr(CancellationError()), nullptr},
  };
  for (const auto& c : cases) {
    SteamFindHarness h;
    auto sheet = h.openFind();
    h.search(*sheet, "Harbour");
    ASSERT_EQ(h.pending.size(), 1u) << c.what;
    h.pending[0](std::nullopt, c.error);
    QApplication::processEvents();
    // A case without words expects "(none)", so the failure text must be missing altogether, not
    // just empty.
    EXPECT_EQ(textOf(*sheet, "searchFailure"), c.shown ? c.shown : "(none)") << c.what;
    EXPECT_TRUE(resultRows(*sheet).empty()) << c.what;
    EXPECT_FALSE(buttonNamed(*sheet, "Add to Your Games")->isEnabled()) << c.what;
    if (c.shown && std::string(c.what) == "unreachable")
      savePicture(*sheet, "add_game_sheet_steam_unreachable");
    // Back keeps the term for the next visit.
    buttonNamed(*sheet, "Back")->click();
    EXPECT_EQ(sheet->flow().step.kind, AddGameFlow::StepKind::chooser) << c.what;
    // The term survives the way back to the chooser, since the flow keeps it and not the search
    // field.
    EXPECT_EQ(sheet->flow().searchTerm, "Harbour") << c.what;
  }
}

}  // namespace
}  // namespace ombrel
