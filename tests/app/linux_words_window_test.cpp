// The live windows read as Linux: the library window over a live model with its menus and
// context menus, couch mode with its Play on TV card, each pane of the settings window, a
// game's settings sheet, every topic of the Help window, the tray's and the app icon's menus
// in each state the model gives them, the settings window's questions and notices and the
// questions the menus ask show no word that names another desktop's things and no fact of
// another system.
#include <QAbstractButton>
#include <QAction>
#include <algorithm>
#include <cerrno>
#include <latch>

#include "app/app_icon_menu.h"
#include "app/ombrel_app.h"
#include "app/quit_prompt.h"
#include "app/scene_registry.h"
#include "app/tray_menu.h"
#include "base/brand.h"
#include "clips/clip_capture_model.h"
#include "clips/clips.h"
#include "core/paths.h"
#include "model/app_removal.h"
#include "model/live_frame_rates.h"
#include "saves/live_saves_center.h"
#include "saves/save_settings.h"
#include "saves/save_values.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/save_sheets.h"
#include "ui/settings/saves_section.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/menu_actions.h"
#include "live_library.h"
#include "support/qt/linux_words.h"
#include "ui/couch/couch_view.h"
#include "ui/settings/game_settings_sheet.h"
#include "ui/settings/help_window.h"
#include "ui/settings/settings_window.h"

namespace ombrel {
namespace {

class LinuxWordsWindowTest : public testing::LiveLibrary {
 protected:
  void expectLinuxWords(const std::string& where) {
    QCoreApplication::processEvents();
    for (const std::string& found : testing::otherDesktopTextsShown())
      if (reported.insert(found).second) ADD_FAILURE() << where << " shows " << found;
  }
  void expectLinuxWords(const std::string& where, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
      if (std::optional<std::string> found = testing::otherDesktopFinding(text))
        if (reported.insert(*found).second) ADD_FAILURE() << where << " shows " << *found;
  }
  std::set<std::string> reported;
};

// The clips controller as the tray reads it: the real controller over this session's screen
// recording access, its capture a stand-in that records at once.
class ClipsOfSession final : public ClipsMenuSource {
 public:
  ClipsOfSession(std::shared_ptr<AppModel> model, std::shared_ptr<FileManager> files)
      : model_(std::move(model)), files_(std::move(files)) {}
  // Followed from the model, as the app does after each change, on a desktop session of
  // `type` ("x11" or "wayland").
  void follow(const std::string& type) {
    if (!clips_ || type != type_) clips_ = make(type);
    type_ = type;
    clips_->update(*model_);
    if (changed_) changed_();
  }
  std::vector<MenuBarEntry> menuEntries() const override {
    return clips_ ? clips_->menuEntries() : std::vector<MenuBarEntry>{};
  }
  void saveClip() override {}
  std::optional<MenuHotkey> hotkey() const override { return std::nullopt; }
  void onChange(std::function<void()> observer) override { changed_ = std::move(observer); }

 private:
  std::shared_ptr<Clips> make(const std::string& type) const {
    auto preferences = std::make_shared<ClipsPreferences>(nullptr);
    preferences->setEnabled(true);
    Clips::Services services;
    services.preferences = preferences;
    services.accessCheck = std::make_shared<SystemScreenRecordingAccess>(
        [type](const std::string& name) -> std::optional<std::string> {
          if (name == "XDG_SESSION_TYPE") return type;
          if (name == "DISPLAY") return std::string(":0");
          return std::nullopt;
        });
    services.capture = std::make_shared<DemoClipCapture>();
    services.hotkeys = std::make_shared<NoClipHotkey>();
    services.toasts = std::make_shared<SilentClipToasts>();
    services.reveal = [files = files_](const std::filesystem::path& file) { files->reveal({file}); };
    services.openFolder = [files = files_](const std::filesystem::path& folder) {
      files->openFolder(folder);
    };
    return Clips::make(std::move(services));
  }

  std::shared_ptr<AppModel> model_;
  std::shared_ptr<FileManager> files_;
  std::shared_ptr<Clips> clips_;
  std::string type_;
  std::function<void()> changed_;
};

// The texts of a menu and its items, as the player reads them once it opens.
std::vector<std::string> menuTexts(QMenu& menu) {
  std::vector<std::string> texts;
  testing::addActionTexts(*menu.menuAction(), texts);
  return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The tray's and the app icon's menus over the live model, built as the app builds them, in
// each state the model passes through: nothing running, a store's client open, a game starting,
// a game playing and recorded for clips, store work under way, a game that doesn't close, and
// clips on a session that can't record. Each question the tray's entries ask is read too.
TEST_F(LinuxWordsWindowTest, TheTrayAndAppIconMenusShowNoOtherDesktopsWords) {
  writeGames(3);
  start();
  auto presenter = std::make_shared<QtAlertPresenter>();
  std::shared_ptr<MenuActions> actions = MenuActions::shared(model, presenter);
  auto clips = std::make_shared<ClipsOfSession>(model, files);
  std::unique_ptr<TrayMenu> tray =
      TrayMenu::forModel(model, {.actions = actions,
                                 .live = MenuBarLive::make(MenuBarLive::liveInputs(*main)),
                                 .clips = clips,
                                 .preferences = std::make_shared<MenuBarPreferenceStandIn>(),
                                 .activate = [] {},
                                 .openSettings = [] {},
                                 .quit = [] {}});
  std::vector<std::string> trayRead;
  std::vector<std::string> dockRead;
  // The model's change reaches its view, then the tray and clips follow it as the app's
  // delegate has them do.
  const auto read = [&](const std::string& state, const std::function<bool(const ViewState&)>& settled,
                        const std::string& session = "x11") {
    ASSERT_TRUE(serveUntil([&] { return settled(*model->currentView()); })) << state;
    clips->follow(session);
    tray->follow(*model);
    const std::vector<std::string> trayTexts = menuTexts(tray->content().menu());
    EXPECT_GT(trayTexts.size(), 3u) << "the tray menu while " << state;
    expectLinuxWords("the tray menu while " + state, trayTexts);
    trayRead.insert(trayRead.end(), trayTexts.begin(), trayTexts.end());
    std::unique_ptr<QMenu> dock = DockMenu::menu(*model->currentView(), actions);
    const std::vector<std::string> dockTexts = menuTexts(*dock);
    EXPECT_FALSE(dockTexts.empty()) << "the app icon's menu while " << state;
    expectLinuxWords("the app icon's menu while " + state, dockTexts);
    dockRead.insert(dockRead.end(), dockTexts.begin(), dockTexts.end());
  };
  const auto gameState = [](const ViewState& view, const std::string& id) -> const GameItem* {
    for (const GameItem& game : view.games)
      if (game.id == id) return &game;
    return nullptr;
  };
  const auto storeOpen = [](const ViewState& view) {
    return std::any_of(view.stores.begin(), view.stores.end(), [](const StoreItem& item) {
      return item.store == Store::steam && item.state.is<StoreItem::State::Open>();
    });
  };

  read("nothing runs", [&](const ViewState& view) { return gameState(view, "g0") != nullptr; });

  model->bottleReady.modify([](std::set<Store>& ready) { ready.insert(Store::steam); });
  model->clientReady.modify([](std::set<Store>& ready) { ready.insert(Store::steam); });
  model->running.modify([](Processes::Snapshot& now) { now.clients.insert(Store::steam); });
  read("Steam is open", storeOpen);

  model->launches.modify([](std::map<std::string, LaunchProgress>& launches) {
    LaunchProgress progress;
    progress.steps = LaunchProgress::initialSteps(std::nullopt, true);
    progress.startedAt = Date::now();
    launches["g1"] = progress;
  });
  read("a game starts", [&](const ViewState& view) {
    const GameItem* game = gameState(view, "g1");
    return game && game->state.is<GameState::Starting>();
  });

  model->playingSince.modify(
      [](std::map<std::string, Date>& since) { since["g0"] = Date::now().adding(-600); });
  model->running.modify([](Processes::Snapshot& now) {
    now.games.insert("g0");
    now.gamePIDs["g0"] = {4242};
  });
  read("a game plays", [&](const ViewState& view) {
    const GameItem* game = gameState(view, "g0");
    return game && game->state.is<GameState::Playing>();
  });

  // Work of the store's, under way until the test ends it, however it ends.
  auto gate = std::make_shared<std::latch>(1);
  struct Release {
    std::shared_ptr<std::latch> gate;
    ~Release() {
      if (!gate->try_wait()) gate->count_down();
    }
  } release{gate};
  const std::optional<std::string> work = model->runner().runTask(
      "Repairing Steam", ActivityItem::Scope::store(Store::steam),
      [gate](TaskRunner::Context&) -> std::optional<AppModel::TaskEnd> {
        gate->wait();
        return std::nullopt;
      });
  ASSERT_TRUE(work);
  read("a store's work is under way",
       [](const ViewState& view) { return !ongoingWork(view).empty(); });

  // The question a quit asks over the work and the games of the moment, left unanswered.
  const auto askQuit = [&](const std::string& state, QuitPrompt::Kind kind) {
    const std::optional<QuitPrompt> prompt = QuitPrompt::make(*model->currentView());
    ASSERT_TRUE(prompt) << state;
    EXPECT_EQ(prompt->kind, kind) << state;
    testing::MessageBoxReader boxes;
    EXPECT_FALSE(OmbrelApp::askQuitWithMessageBox(*prompt)) << state;
    ASSERT_EQ(boxes.boxes().size(), 1u) << state;
    EXPECT_TRUE(holds(boxes.boxes().front(), prompt->text)) << state;
    EXPECT_TRUE(holds(boxes.boxes().front(), QuitPrompt::title())) << state;
    expectLinuxWords("the quit question while " + state, boxes.boxes().front());
  };
  askQuit("a store's work is under way", QuitPrompt::Kind::work);

  // The tray's questions, each left unanswered.
  const auto ask = [&](const QString& entry) {
    testing::MessageBoxReader boxes;
    auto* item = tray->content().menu().findChild<QAction*>(entry);
    ASSERT_NE(item, nullptr) << entry.toStdString();
    item->trigger();
    ASSERT_TRUE(serveUntil([&] { return !boxes.boxes().empty(); })) << entry.toStdString();
    for (const std::vector<std::string>& box : boxes.boxes())
      expectLinuxWords("the question of the tray's " + entry.toStdString(), box);
  };
  ask(QStringLiteral("stop:g0"));

  model->closing.modify([](std::map<std::string, Date>& closing) { closing["g0"] = Date::now(); });
  read("a game doesn't close", [&](const ViewState& view) {
    const GameItem* game = gameState(view, "g0");
    return game && game->closingSince.has_value();
  });
  ask(QStringLiteral("forceStop:g0"));

  model->closing.modify([](std::map<std::string, Date>& closing) { closing.clear(); });
  read("a game plays on a session clips can't record", [&](const ViewState& view) {
    const GameItem* game = gameState(view, "g0");
    return game && !game->closingSince;
  }, "wayland");

  gate->count_down();
  ASSERT_TRUE(serveUntil([&] { return !model->runner().isRunning(*work); }));
  model->launches.modify([](std::map<std::string, LaunchProgress>& launches) { launches.clear(); });
  ASSERT_TRUE(serveUntil([&] {
    const GameItem* game = gameState(*model->currentView(), "g1");
    return game && !game->state.is<GameState::Starting>() && ongoingWork(*model->currentView()).empty();
  }));
  askQuit("a game plays", QuitPrompt::Kind::playing);

  // The menus were read, with the entries each state brings.
  const std::string name(Brand::name);
  for (const std::string& entry :
       {"Quit " + name, "Open " + name, std::string("Settings…"), std::string("Play Game 0"),
        std::string("Open Steam"), std::string("Quit Steam…"), std::string("Starting Game 1"),
        std::string("Playing Game 0 for 10 min"), std::string("Show Game 0"),
        std::string("Stop Game 0…"), std::string("Save Clip"), std::string("Repairing Steam"),
        std::string("Game 0 is still closing"), std::string("Force Stop Game 0…"),
        std::string("Clips need an X11 session")})
    EXPECT_TRUE(holds(trayRead, entry)) << "the tray menu shows " << entry;
  for (const std::string& entry :
       {std::string("Add a Game…"), std::string("Play Game 2"), std::string("Show Game 0"),
        std::string("Stop Game 0…"), std::string("Force Stop Game 0…")})
    EXPECT_TRUE(holds(dockRead, entry)) << "the app icon's menu shows " << entry;
}

TEST_F(LinuxWordsWindowTest, TheLiveWindowsShowNoOtherDesktopsWords) {
  writeGames(2);
  start();
  ASSERT_NE(libraryRoot(), nullptr);
  model->select("g1");
  publishView();
  serve();
  expectLinuxWords("the library window");
  const std::vector<std::string> menus = testing::contextMenuTexts(*window);
  EXPECT_FALSE(menus.empty()) << "the covers' menus were read";
  expectLinuxWords("a context menu of the library window", menus);

  // The question the Game menu asks before it removes the selected game, left unanswered.
  {
    testing::MessageBoxReader boxes;
    QAction* remove = menuItem("Game", "Remove from Library…");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_TRUE(serveUntil([&] { return !boxes.boxes().empty(); }));
    for (const std::vector<std::string>& box : boxes.boxes())
      expectLinuxWords("the question before a removal", box);
  }
  serve();

  // Couch mode paints its covers and cards; a screen reader gets them as painted parts.
  libraryRoot()->ui().enterCouchMode();
  CouchView* couch = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    couch = dynamic_cast<CouchView*>(libraryRoot()->findChild<QWidget*>(QStringLiteral("couchView")));
    return couch && !couch->accessibleItems().empty();
  }));
  expectLinuxWords("couch mode's covers");
  libraryRoot()->ui().setCouchPanel(CouchPanel{CouchPanel::TV{0}});
  ASSERT_TRUE(serveUntil([&] {
    couch->repaint();
    return couch->streamingHelpRect().isValid();
  }));
  expectLinuxWords("couch mode's Play on TV card");
  libraryRoot()->ui().exitCouchMode();
  serve();

  QAction* sheetItem = menuItem("Game", "Game Settings…");
  ASSERT_NE(sheetItem, nullptr);
  sheetItem->trigger();
  // The sheet reads the game's settings before it shows; a busy machine takes a few turns.
  ASSERT_TRUE(serveUntil([&] {
    return dynamic_cast<GameSettingsSheet*>(libraryRoot()->sheetHost()->content()) != nullptr;
  }));
  serve();
  expectLinuxWords("the game settings sheet");
  libraryRoot()->ui().show(std::nullopt);
  serve();

  auto* settings = dynamic_cast<SettingsWindow*>(scenes->open(SceneRegistry::settingsID));
  ASSERT_NE(settings, nullptr);
  for (SettingsPane pane : SettingsWindow::panes()) {
    settings->showPane(pane);
    serve();
    expectLinuxWords("the settings window's " + std::string(rawValue(pane)) + " pane");
  }
  settings->hide();

  scenes->showHelp(std::nullopt, std::nullopt);
  serve();
  auto* help = dynamic_cast<HelpWindow*>(scenes->window(SceneID::help));
  ASSERT_NE(help, nullptr);
  const std::vector<HelpTopic> topics = help->catalog().topics();
  EXPECT_GT(topics.size(), 30u);
  for (const HelpTopic& topic : topics) {
    ASSERT_TRUE(help->openTopic(topic.id)) << topic.id;
    serve();
    expectLinuxWords("the Help topic " + topic.id);
  }
}

// Answers each question with the folder it holds.
class ChosenFolder final : public FilePicker {
 public:
  explicit ChosenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void choose(const Request&, Answer answer) override { answer(folder_); }

 private:
  std::filesystem::path folder_;
};

// The settings window's questions and notices where the player meets them: the question
// before a store's shaders are cleared, once the pane has read that the store has some; the
// saves section's lines when a setting can't be written and when the chosen backups folder
// won't do, and its backup sheet; the removal sheet's notice while a game runs.
TEST_F(LinuxWordsWindowTest, TheSettingsWindowsQuestionsAndNoticesShowNoOtherDesktopsWords) {
  writeGames(2);
  // The app's saves centre, its settings file where no file can be written: a file stands
  // where its folder would be.
  std::ofstream(root / "not-a-folder") << "file";
  start({.adjust = [this](ModelSetup& setup) {
    setup.ports.saves = LiveSavesCenter::make(
        {.main = main,
         .targets =
             [this] {
               return model ? SaveTargets::installed(*model->library)
                            : std::vector<SaveTargets::Unread>{};
             },
         .settingsFile = root / "not-a-folder" / "saves.json",
         .dataRoot = root.path(),
         .timeZone = "UTC"});
  }});
  model->filePicker = std::make_shared<ChosenFolder>(root / "Backups");
  const std::filesystem::path shaders = Paths::storeCache(BottleID(Store::steam)) / "shaders";
  std::filesystem::create_directories(shaders);
  std::ofstream(shaders / "translated.bin") << std::string(4096, 's');
  auto* settings = dynamic_cast<SettingsWindow*>(scenes->open(SceneRegistry::settingsID));
  ASSERT_NE(settings, nullptr);
  serve();

  settings->showPane(SettingsPane::shaders);
  QAbstractButton* clear = nullptr;
  // The caches are read away from the main thread; the button comes on once they arrive.
  ASSERT_TRUE(serveUntil([&] {
    for (QAbstractButton* button : settings->findChildren<QAbstractButton*>())
      if (button->accessibleName() == "Clear Steam shaders" && button->isEnabled()) clear = button;
    return clear != nullptr;
  }));
  {
    testing::MessageBoxReader boxes;
    clear->click();
    ASSERT_TRUE(serveUntil([&] { return !boxes.boxes().empty(); }));
    const std::vector<std::string>& box = boxes.boxes().front();
    EXPECT_TRUE(holds(box, "Clear Steam shaders?"));
    expectLinuxWords("the question before Steam's shaders are cleared", box);
  }
  serve();

  settings->showPane(SettingsPane::games);
  SavesSection* saves = nullptr;
  ASSERT_TRUE(serveUntil([&] {
    saves = dynamic_cast<SavesSection*>(settings->findChild<QWidget*>(QStringLiteral("saves")));
    return saves && saves->overview().has_value();
  })) << "the saves section finds the saves";
  const auto button = [&](const QString& name) -> QAbstractButton* {
    // The rows made again come on screen at the next turn; the old ones are hidden.
    serve();
    for (QAbstractButton* each : saves->findChildren<QAbstractButton*>())
      if ((each->text() == name || each->accessibleName() == name) && each->isVisible())
        return each;
    return nullptr;
  };
  const auto readLine = [&](const std::string& where, const QString& control,
                            const std::string& line) {
    QAbstractButton* pressed = button(control);
    ASSERT_NE(pressed, nullptr) << control.toStdString();
    pressed->click();
    ASSERT_TRUE(serveUntil([&] { return saves->message() && saves->message()->text == line; }))
        << where << " says " << line;
    EXPECT_TRUE(saves->message()->problem);
    serve();
    EXPECT_TRUE(holds(testing::shownTexts(*saves), line)) << where;
    expectLinuxWords(where);
  };
  readLine("the saves section when a setting can't be written",
           QStringLiteral("Back up saves automatically"), "Couldn’t save this setting. Try again.");
  readLine("the saves section when the backups folder won't do", QStringLiteral("Change…"),
           SaveBackupSettings::folderProblem(root / "Backups", root.path(),
                                             SaveBackupSettings::homeFolder())
               .value_or("(a folder the backups may use)"));
  QAbstractButton* backUpAll = button(QStringLiteral("Back Up All"));
  ASSERT_NE(backUpAll, nullptr);
  backUpAll->click();
  ASSERT_TRUE(serveUntil([&] { return dynamic_cast<SaveBackupSheet*>(settings->presented()); }));
  EXPECT_FALSE(testing::shownTexts(*settings->presented()).empty());
  expectLinuxWords("the saves backup sheet");
  settings->present(nullptr);
  serve();

  model->running.modify([](Processes::Snapshot& now) { now.games.insert("g0"); });
  settings->showPane(SettingsPane::support);
  serve();
  auto* remove = settings->findChild<QAbstractButton*>(QStringLiteral("removeApp"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  const std::string refused = OmbrelRemoval::message(OmbrelRemoval::Refusal::running);
  std::vector<std::string> sheet;
  ASSERT_TRUE(serveUntil([&] {
    if (!dynamic_cast<RemoveAppSheet*>(settings->presented())) return false;
    sheet = testing::shownTexts(*settings->presented());
    return holds(sheet, refused);
  })) << "the removal sheet says " << refused;
  expectLinuxWords("the removal sheet while a game runs", sheet);
  expectLinuxWords("the settings window under the removal sheet");
  settings->present(nullptr);
  settings->hide();
  // The sheet's other notices: while the app's own work runs, and where the data folder isn't
  // one the app may remove.
  using OmbrelRemoval::PlanError;
  expectLinuxWords("the removal sheet's notices",
                   {OmbrelRemoval::message(OmbrelRemoval::Refusal::busy),
                    OmbrelRemoval::message(PlanError::dataFolderIsLink),
                    OmbrelRemoval::message(PlanError::dataFolderNotOmbrels)});
}

// Every question and notice the menus and the app put up, as the message box the player reads.
TEST(LinuxWordsQuestions, TheMessageBoxesShowNoOtherDesktopsWords) {
  testing::qtApp();
  using Kind = RemovalQuestion::Kind;
  const std::string title = "Game 0";
  std::vector<AlertQuestion> questions{
      MenuActions::stopQuestion(title),
      MenuActions::forceStopQuestion(title),
      MenuActions::didNotCloseQuestion(title),
      MenuActions::removeQuestion(title, Kind::reference(), true),
      MenuActions::removeQuestion(title, Kind::installed(), true),
      MenuActions::removeQuestion(title, Kind::installed(), false),
      MenuActions::removalFailedQuestion(title, "The folder is in use."),
      OmbrelApp::unwritableDataRootNotice("/home/player/.local/share/Ombrel", EACCES),
  };
  for (Store store : allCases<Store>()) {
    questions.push_back(MenuActions::quitStoreQuestion(store, {title}));
    questions.push_back(MenuActions::quitStoreQuestion(store, {title, "Game 1"}));
    for (const Kind& kind : {Kind::ofStore(store), Kind::storeFiles(store), Kind::notInstalled(store)})
      questions.push_back(MenuActions::removeQuestion(title, kind, false));
  }
  QtAlertPresenter presenter;
  for (const AlertQuestion& question : questions) {
    testing::MessageBoxReader boxes;
    presenter.make(question)->run();
    ASSERT_EQ(boxes.boxes().size(), 1u) << question.message;
    for (const std::string& text : boxes.boxes().front())
      if (std::optional<std::string> found = testing::otherDesktopFinding(text))
        ADD_FAILURE() << "the question “" << question.message << "” shows " << *found;
  }
}

}  // namespace
}  // namespace ombrel
