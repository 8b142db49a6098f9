#include "app/ombrel_app.h"

#include <QApplication>
#include <QUrl>

#include "app/app_delegate.h"
#include "app/dark_look.h"
#include "app/qt_main_queue.h"
#include "base/brand.h"
#include "base/log.h"
#include "compat/compat_services.h"
#include "demo/demo_scene.h"
#include "demo/start_up_guards.h"
#include "feed/feed_services.h"
#include "graphics/graphics_services.h"
#include "launch/launch_services.h"
#include "library/adding/adding_services.h"
#include "model/app_model.h"
#include "model/library_command.h"
#include "platform/pulse_microphones.h"
#include "stores/add_on_stores.h"
#include "stores/steam_app_categories.h"
#include "stores/steam_screenshots.h"
#include "stores/store_client_hooks.h"

namespace ombrel {

namespace {

void installServices() {
  // The graphics configuration behind the bottles' services.
  GraphicsServices::install();
  // Launching's record of sessions, which bottles ask about their running session.
  LaunchServices::install();
  // The catalog store, the compatibility database (behind the bottles' entry look-up) and the
  // DirectX 11 arguments of the probe.
  CompatServices::install();
  // The store clients behind launching's hooks, and the add-on stores' readers behind their
  // descriptions.
  StoreClient::Hooks::install();
  AddOnStoreDiscovery::install();
  // Steam's app categories, read from the Steam bottle, behind the bottles' look-up.
  SteamAppCategories::install();
  // A Steam game's screenshots in its bottle, behind the game page's lister.
  SteamScreenshots::install();
  // The add-game installer run and watch behind the bottles' redistributable installs.
  AddingServices::install();
  // The verified feed behind the engine's feed seams and the catalog's feed.
  FeedServices::install();
  // The sound server's microphones behind the voice setting's facts.
  VoiceMicStatusProvider::sharedHolder().set(std::make_shared<PulseMicrophones>(Brand::name));
}

}  // namespace

std::vector<std::string> OmbrelApp::linksIn(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--snapshot") {
      ++index;
      continue;
    }
    if (argument.empty() || argument.front() == '-') continue;
    const QUrl url(QString::fromStdString(argument), QUrl::StrictMode);
    // A one-letter scheme is a Windows drive, and a path has none.
    if (url.isValid() && url.scheme().size() > 1) links.push_back(argument);
  }
  return links;
}

int OmbrelApp::main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(Brand::name));
  QApplication::setDesktopFileName(QStringLiteral("ombrel"));
  // Closing the last window ends the app only when nothing would be cut short.
  QApplication::setQuitOnLastWindowClosed(false);
  DarkLook::apply(application);

  const std::vector<std::string> links = linksIn(ProcessArguments::all());
  AppDelegate::claimSingleInstance(links);
  installServices();

  const std::optional<DemoScene>& scene = DemoScene::current();
  OmbrelApp app({.makeModel = {}, .demoScene = scene.has_value()});
  if (AppDelegate::instanceLock()) app.listen();
  app.buildScenes();
  for (const std::string& link : links) app.openLink(link);
  QObject::connect(&application, &QGuiApplication::lastWindowClosed, &application, [&app] {
    if (app.quitsAfterLastWindow()) QCoreApplication::quit();
  });
  return QApplication::exec();
}

OmbrelApp::OmbrelApp(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.makeModel) {
    setup_.makeModel = [] {
      ModelSetup model;
      model.main = std::make_shared<QtMainQueue>();
      return AppModel::make(std::move(model));
    };
  }
  scenes_ = std::make_unique<SceneRegistry>(SceneRegistry::Setup{
      .demoScene = setup_.demoScene,
      .model = [this] { return model(); },
      .quit = [] { QCoreApplication::quit(); },
  });
}

OmbrelApp::~OmbrelApp() {
  listener_.reset();
  // The windows go before the model their roots hold.
  scenes_.reset();
  model_.reset();
}

std::shared_ptr<AppModel> OmbrelApp::model() {
  if (!model_) model_ = setup_.makeModel();
  return model_;
}

void OmbrelApp::buildScenes() { scenes_->open(SceneID::library); }

void OmbrelApp::listen() {
  if (listener_) return;
  const std::optional<std::filesystem::path> socket = InstanceChannel::socketPath();
  if (!socket) {
    Log::error("instance", "channel.unavailable", {{"reason", "no private folder"}});
    return;
  }
  listener_ = InstanceChannel::Listener::start(
      *socket, [this](const InstanceChannel::Message& message) { received(message); });
}

void OmbrelApp::received(const InstanceChannel::Message& message) {
  if (message.activate) {
    // A relaunch is how this desktop asks for the app: bring its windows forward, or the
    // library window back when all are closed.
    if (scenes_->anyVisible()) {
      scenes_->activate();
    } else if (!model()->ports().libraryWindow->show()) {
      scenes_->open(SceneID::library);
    }
  }
  for (const std::string& url : message.urls) openLink(url);
}

void OmbrelApp::openLink(const std::string& url) {
  // Game links arrive with the model's link handling; until then every link is left alone.
  // Only the scheme and host are logged: a play link carries its key.
  const QUrl parsed(QString::fromStdString(url));
  Log::info(
      "app", "link.ignored",
      {{"scheme", parsed.scheme().toLower().toStdString()}, {"host", parsed.host().toStdString()}});
}

bool OmbrelApp::quitsAfterLastWindow() {
  if (setup_.demoScene || ProcessArguments::has("--snapshot") || !model_ || model_->isDemo)
    return true;
  return model_->view->activities.empty() && model_->running->games.empty();
}

}  // namespace ombrel
