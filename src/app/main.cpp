#include <cstdio>
#include <memory>

#include "base/brand.h"
#include "compat/compat_services.h"
#include "feed/feed_services.h"
#include "graphics/graphics_services.h"
#include "launch/launch_services.h"
#include "library/adding/adding_services.h"
#include "platform/pulse_microphones.h"
#include "stores/add_on_stores.h"
#include "stores/steam_app_categories.h"
#include "stores/steam_screenshots.h"
#include "stores/store_client_hooks.h"

int main() {
  // The graphics configuration behind the bottles' services, set in where the app is put
  // together.
  ombrel::GraphicsServices::install();
  // Launching's record of sessions, which bottles ask about their running session.
  ombrel::LaunchServices::install();
  // The catalog store, the compatibility database (behind the bottles' entry look-up) and the
  // DirectX 11 arguments of the probe.
  ombrel::CompatServices::install();
  // The store clients behind launching's hooks, and the add-on stores' readers behind their
  // descriptions.
  ombrel::StoreClient::Hooks::install();
  ombrel::AddOnStoreDiscovery::install();
  // Steam's app categories, read from the Steam bottle, behind the bottles' look-up.
  ombrel::SteamAppCategories::install();
  // A Steam game's screenshots in its bottle, behind the game page's lister.
  ombrel::SteamScreenshots::install();
  // The add-game installer run and watch behind the bottles' redistributable installs.
  ombrel::AddingServices::install();
  // The verified feed behind the engine's feed seams and the catalog's feed.
  ombrel::FeedServices::install();
  // The sound server's microphones behind the voice setting's facts.
  ombrel::VoiceMicStatusProvider::sharedHolder().set(
      std::make_shared<ombrel::PulseMicrophones>(ombrel::Brand::name));
  std::printf("%s: the application window is not built yet; the libraries and tests are.\n",
              ombrel::Brand::name);
  return 0;
}
