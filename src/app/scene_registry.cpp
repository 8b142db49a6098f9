#include "app/scene_registry.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include "app/clips_wiring.h"
#include "app/controller_wiring.h"
#include "app/help_links.h"
#include "app/library_main_window.h"
#include "app/ombrel_commands.h"
#include "app/saves_entries.h"
#include "app/scene_windows.h"
#include "app/view_of.h"
#include "app/vote_wiring.h"
#include "app/window_placement.h"
#include "app/workspace.h"
#include "base/brand.h"
#include "model/app_model.h"
#include "model/help_catalog.h"
#include "library/library_collections.h"
#include "model/library_command.h"
#include "demo/clips_section_binding.h"
#include "ui/kit/alert_presenter.h"
#include "ui/kit/menu_actions.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/help_window.h"
#include "ui/settings/settings_window.h"

namespace ombrel {

namespace {

constexpr QSize licensesSize{720, 600};
constexpr QSize helpSize{820, 580};
constexpr QSize settingsSize{680, 480};

// The order windows are looked at when none is active.
constexpr std::string_view windowOrder[] = {SceneID::library, SceneRegistry::settingsID,
                                            SceneID::licenses, SceneID::help};

}  // namespace

SceneRegistry::SceneRegistry(Setup setup)
    : setup_(std::move(setup)),
      actions_(new QObject()),
      settingsRouter_(std::make_shared<LiveSettingsRouter>()) {
  palette_ = PaletteCommands::make(actions_.get(), [this] { runPalette(); });
}

// The mailbox is shared and may outlive the registry, while its two callbacks hold a bare pointer
// to it. They are cleared before the windows go, so no late request can call into a registry that
// is gone.
SceneRegistry::~SceneRegistry() {
  if (mailbox_) {
    mailbox_->setOpener({});
    mailbox_->setActivator({});
  }
  for (auto& [id, window] : windows_) delete window.data();
}

// Settled on first use and then kept: the mailbox among the model's ports, or the shared one when
// there is no model yet. A model that appears later does not change the choice.
LibraryWindow& SceneRegistry::mailbox() {
  if (!mailbox_) {
    std::shared_ptr<AppModel> model = setup_.model ? setup_.model() : nullptr;
    mailbox_ = model ? model->ports().libraryWindow : LibraryWindow::shared();
  }
  return *mailbox_;
}

// Looks up without making anything: null means the caller has to go through open() or do without.
QWidget* SceneRegistry::window(std::string_view id) const {
  auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.data();
}

// Qt counts a minimised window as visible, so an app with all its windows minimised still answers
// true.
bool SceneRegistry::anyVisible() const {
  for (const auto& [id, window] : windows_)
    if (window && window->isVisible()) return true;
  return false;
}

// Returns the window shown, or null for an id make() doesn't know. A window already made is used
// again, with whatever state it kept.
QWidget* SceneRegistry::open(std::string_view id) {
  QWidget* target = window(id);
  if (target == nullptr) target = make(id);
  if (target == nullptr) return nullptr;
  // The palette and the deep links leave their pane and row in the router.
  if (auto* settings = dynamic_cast<SettingsWindow*>(target)) settings->followRouter();
  // Must be read before the window is shown, since afterwards it would count as visible. A window
  // already up, even minimised, stays where the player put it, and the library is never placed
  // here.
  const bool placing = id != SceneID::library && !target->isVisible();
  if (placing) WindowPlacement::placeOn(*target, window(SceneID::library));
  // Kept to compare once the window is up. If Help is resized to 820 by 580 but its layout makes
  // it 900 wide on showing, the sizes differ and it is placed a second time.
  const QSize placedAt = target->size();
  // A plain show() would leave a minimised window minimised.
  if (target->isMinimized()) {
    target->showNormal();
  } else {
    target->show();
  }
  // A window whose layout gave it another size as it showed is kept on its screen at that size.
  if (placing && target->size() != placedAt) WindowPlacement::placeOn(*target, window(SceneID::library));
  target->raise();
  target->activateWindow();
  return target;
}

void SceneRegistry::showHelp(const std::optional<std::string>& topic,
                             const std::optional<std::string>& query) {
  // The Help window reads the model's catalogue, so it is made once the model is asked for;
  // until then the scene keeps its plain window.
  if (QWidget* plain = window(SceneID::help); plain && !dynamic_cast<HelpWindow*>(plain)) {
    // The entry has to go before open() runs: make() adds with emplace, which keeps the value of
    // an existing key, so the new Help window would otherwise not be recorded. deleteLater() then
    // destroys the plain one from the event loop.
    windows_.erase(std::string(SceneID::help));
    plain->deleteLater();
  }
  // Read after the plain window is dropped and before open(): true only for a Help window from an
  // earlier call. A fresh one got its catalogue in make() and needs no second.
  const bool made = window(SceneID::help) != nullptr;
  // Set before open(), because make() builds the real Help window only when this is true. It is
  // not reset here, so later calls get the real one as well.
  helpWanted_ = true;
  if (auto* help = dynamic_cast<HelpWindow*>(open(SceneID::help))) {
    // What the window shows follows the stores offered and the game selected now.
    if (made && setup_.model && !setup_.demoScene) help->setCatalog(HelpCatalogs::shown(*setup_.model()));
    help->open(topic, query);
  }
  // Where no Help window comes up, the topic's page on the site stands in.
  if (setup_.model && !setup_.demoScene) {
    std::shared_ptr<AppModel> model = setup_.model();
    std::weak_ptr<AppModel> weak = model;
    // Posted whether or not a window opened above; the check is made 600 ms later, when the window
    // has had time to show. The task holds the model weakly and the registry not at all, so either
    // may go while it waits.
    model->setup().main->postAfter(std::chrono::milliseconds(600), {}, [weak, topic] {
      if (HelpWindow::isShowing()) return;
      if (auto held = weak.lock()) held->openAddress(HelpCatalogs::address(*held, topic));
    });
  }
}

// Brings forward a window that is already up and opens none. The active window wins, even one the
// registry didn't make; failing that, the first visible one in windowOrder, so the library comes
// before Settings.
void SceneRegistry::activate() {
  QWidget* target = QApplication::activeWindow();
  for (std::string_view id : windowOrder) {
    if (target != nullptr) break;
    QWidget* candidate = window(id);
    if (candidate != nullptr && candidate->isVisible()) target = candidate;
  }
  if (target == nullptr) return;
  if (target->isMinimized()) target->showNormal();
  target->raise();
  target->activateWindow();
}

// With the library in front the search runs on its routing at once. From any other window, or with
// no library or routing yet, the request is left with the mailbox.
void SceneRegistry::runPalette() {
  const LibraryCommand search = LibraryCommand::of(LibraryCommand::Kind::search);
  auto* library = dynamic_cast<LibraryMainWindow*>(window(SceneID::library));
  if (library != nullptr && library->isActiveWindow() && library->routing() != nullptr) {
    handleLibraryCommand(*library->routing(), search);
    return;
  }
  mailbox().request(search);
}

void SceneRegistry::libraryShown() {
  // Whoever wants the library window back (a relaunch, the tray, a game link) goes through
  // the mailbox; the opener is the latest showing's.
  LibraryWindow& box = mailbox();
  box.setOpener([this] { open(SceneID::library); });
  box.setActivator([this] { activate(); });
}

// Needs setup_.model to be set, which make() checks first: calling an empty std::function throws.
// The function may still return no model, and then the plain window stands in.
QWidget* SceneRegistry::settingsWindow() {
  std::shared_ptr<AppModel> model = setup_.model();
  if (!model)
    return new SceneWindow(QString::fromUtf8(Brand::name) + QStringLiteral(" Settings"),
                           QStringLiteral("General"), settingsSize);
  SettingsWindow::Inputs inputs;
  inputs.model = model;
  // The same router the library window is given, so a pane chosen there before Settings exists is
  // found when open() calls followRouter().
  inputs.router = settingsRouter_;
  inputs.contactSupport = [open = Workspace::through(model)] {
    if (const std::optional<std::string> mail = HelpLinks::supportMailURL()) open(*mail);
  };
  inputs.versionLine = HelpLinks::versionLine();
  inputs.openURL = Workspace::through(model);
  inputs.requestLibrary = [this](const LibraryCommand& command) { mailbox().request(command); };
  inputs.clipsSection = [](QWidget* parent) -> QWidget* {
    return ClipsSectionBinding::section(ClipsWiring::running(), false, parent);
  };
  inputs.controllerRows = ControllerWiring::addRows;
  inputs.quit = setup_.quit;
  auto* window = new SettingsWindow(std::move(inputs));
  window->resize(settingsSize);
  return window;
}

// Builds and records a window but doesn't show it; that is left to open(). The registry owns the
// result and deletes it in its destructor.
QWidget* SceneRegistry::make(std::string_view id) {
  QWidget* made = nullptr;
  if (id == SceneID::library) {
    std::shared_ptr<AppModel> model = setup_.model ? setup_.model() : nullptr;
    // Called for its effect: it fills mailbox_, which is handed to the library window just below
    // and could still be null otherwise.
    mailbox();
    // The Game menu and the palette share the tray's and the covers' one set of questions
    // before they stop, remove or open.
    std::shared_ptr<MenuActions> actions =
        MenuActions::shared(model, std::make_shared<QtAlertPresenter>([this] { activate(); }));
    auto* library = new LibraryMainWindow(
        model, setup_.demoScene, [this] { libraryShown(); },
        setup_.views ? setup_.views() : nullptr, mailbox_,
        {.openSettings = [this] { open(settingsID); },
         .settingsRouter = settingsRouter_,
         .menus = actions});
    QPointer<LibraryMainWindow> guard(library);
    auto* commands = new OmbrelCommands(
        {
            .openSettings = [this] { open(settingsID); },
            .openHelp = [this] { showHelp(std::nullopt, std::nullopt); },
            .quit = setup_.quit,
            .model = model,
            .focused = [guard]() -> LibraryRouting* {
              // Gives null once the library window is gone or another window is active, so a menu
              // command never reaches the routing of a library that isn't in front.
              return guard && guard->isActiveWindow() ? guard->routing() : nullptr;
            },
            .request = [this](const LibraryCommand& command) { mailbox().request(command); },
            .openURL = Workspace::through(model),
            // The same favourites the covers and the palette read.
            .isFavorite =
                [](const std::string& gameID) {
                  return LibraryCollections::shared()->isFavorite(gameID);
                },
            .toggleFavorite =
                [](const std::string& gameID) {
                  LibraryCollections::shared()->toggleFavorite(gameID);
                },
            .stop =
                [actions](const std::string& gameID, const std::string& title) {
                  // The lambda shares ownership of the actions, so they last as long as the
                  // commands that may call them.
                  if (actions) actions->stop(gameID, title);
                },
            .remove =
                [actions](const std::string& gameID, const std::string& title) {
                  if (actions) actions->remove(gameID, title);
                },
            .openStore =
                [actions](Store store) {
                  if (actions) actions->openStore(store);
                },
            // The saves are looked for again before the backup sheet opens. "Check for
            // Updates…" shows wherever the app's updater runs (an installed copy).
            .refreshSaves = model && !model->isDemo ? SavesEntries::refresher(model)
                                                    : std::function<void()>{},
            .updaterRuns =
                [weak = std::weak_ptr<AppModel>(model)] {
                  const std::shared_ptr<AppModel> held = weak.lock();
                  return held && held->updates && held->updates->isRunning();
                },
            .canCheckForUpdates =
                [weak = std::weak_ptr<AppModel>(model)] {
                  const std::shared_ptr<AppModel> held = weak.lock();
                  return held && held->updates && held->updates->canCheck();
                },
            .checkForUpdates =
                [weak = std::weak_ptr<AppModel>(model)] {
                  if (auto held = weak.lock()) held->checkForUpdates();
                },
            .clipEntries =
                [] {
                  // Asked afresh each time the entries are wanted, since clips may start or stop
                  // while the menu bar lives; without them the list is empty.
                  const std::shared_ptr<Clips> clips = ClipsWiring::running();
                  return clips ? clips->menuEntries() : std::vector<MenuBarEntry>{};
                },
            .saveClip =
                [] {
                  if (const std::shared_ptr<Clips> clips = ClipsWiring::running()) clips->saveClip();
                },
            .clipShortcut = &ClipsWiring::runningShortcut,
            .votingAvailable =
                [weak = std::weak_ptr<AppModel>(model)] { return VoteWiring::offered(weak.lock()); },
        },
        library->menuBar());
    // The Settings action comes from the library's menu bar, so it exists only from here on. That
    // is why it is checked for null before being added to other windows.
    settings_ = commands->install(*library->menuBar(), palette_);
    commands_ = commands;
    if (model) {
      // The notice comes before the change; the menus look once it is in.
      model->onChange([commands = QPointer<OmbrelCommands>(commands)] {
        if (!commands) return;
        // A zero delay runs the refresh from the event loop, after the code that gave the notice
        // has returned. With the commands as context, Qt drops the call if they are destroyed
        // first.
        QTimer::singleShot(0, commands.data(), [commands] {
          if (commands) commands->refresh(viewOf(commands->model()->currentView()));
        });
      });
    }
    made = library;
  } else if (id == settingsID && setup_.model && !setup_.demoScene) {
    made = settingsWindow();
  } else if (id == settingsID) {
    made = new SceneWindow(QString::fromUtf8(Brand::name) + QStringLiteral(" Settings"),
                           QStringLiteral("General"), settingsSize);
  } else if (id == SceneID::licenses && setup_.model && !setup_.demoScene) {
    std::shared_ptr<AppModel> model = setup_.model();
    // The engine version is taken from the view current at this moment; opening the same window
    // again does not read it anew.
    auto* notices = new AcknowledgementsView({.engineVersion = model->currentView()->engine.version});
    notices->setWindowTitle(QStringLiteral("Licenses"));
    notices->resize(licensesSize);
    made = notices;
  } else if (id == SceneID::licenses) {
    made = new SceneWindow(QStringLiteral("Licenses"), QStringLiteral("Licenses"), licensesSize);
  } else if (id == SceneID::help && helpWanted_ && setup_.model && !setup_.demoScene) {
    std::shared_ptr<AppModel> model = setup_.model();
    std::weak_ptr<AppModel> weak = model;
    auto* help = new HelpWindow({
        .catalog = HelpCatalogs::shown(*model),
        .perform =
            [weak](const HelpAction& action) {
              if (auto held = weak.lock()) held->performHelpAction(action);
            },
        .openURL = Workspace::through(model),
    });
    help->resize(helpSize);
    made = help;
  } else if (id == SceneID::help) {
    const QString title = QString::fromUtf8(Brand::name) + QStringLiteral(" Help");
    made = new SceneWindow(title, title, helpSize);
  } else {
    // Leaves before anything is recorded, so an unknown id gets no entry and open() returns null.
    return nullptr;
  }
  // The library window's menu bar carries these; the other windows need the shortcuts too.
  if (id != SceneID::library) {
    // One shared action added to several windows, not a copy for each, so a change to it shows in
    // all of them.
    made->addAction(palette_);
    if (settings_ != nullptr && id != settingsID) made->addAction(settings_);
  }
  windows_.emplace(std::string(id), made);
  return made;
}

}  // namespace ombrel
