#include "stores/store_client_hooks.h"

#include <gtest/gtest.h>

#include "bottles/battlenet_china.h"
#include "bottles/bottle.h"
#include "core/preferences.h"
#include "engine/engine_features.h"
#include "launch/direct_launcher.h"
#include "support/data_root.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// What install() sets in goes back to the defaults afterwards.
struct InstalledHooks : ::testing::Test {
  testing::TempDataRoot root;
  InstalledHooks() { StoreClient::Hooks::install(); }
  ~InstalledHooks() override {
    HostBrowsers::sharedHolder().set(nullptr);
    StoreClientHooks::sharedHolder().set(nullptr);
  }

  // The store's own values for its bottle, as a client start applies them.
  static RegistryFile storeValues(Store store) {
    return LaunchWorld::live().liveRegistryFile(Bottle(store), {}, EngineFeatures(), Preferences());
  }

  static std::optional<std::string> browsers(const RegistryFile& file) {
    for (const auto& entry : file.entries()) {
      if (entry.key == BattlenetChina::browserKey && entry.name == BattlenetChina::browsersValue) {
        return std::get<RegistryFile::Value::String>(entry.value.payload).text;
      }
    }
    return std::nullopt;
  }
};

TEST_F(InstalledHooks, TheChinaBottleNamesTheBrowserFoundOnTheHost) {
  // A host with Firefox in the system's applications and a user entry that starts it in a
  // window of its own.
  const fs::path firefox = root / "host" / "bin" / "firefox";
  testing::writeFile(firefox, "#!/bin/sh\nexit 0\n");
  fs::permissions(firefox, fs::perms::owner_all);
  testing::writeFile(root / "host" / "share" / "applications" / "firefox.desktop",
                     "[Desktop Entry]\nType=Application\nExec=firefox %u\n");
  testing::writeFile(root / "host" / "home-data" / "applications" / "firefox.desktop",
                     "[Desktop Entry]\nType=Application\nExec=firefox --new-window %u\n");
  testing::ScopedEnv dataHome("XDG_DATA_HOME", (root / "host" / "home-data").string());
  testing::ScopedEnv dataDirs("XDG_DATA_DIRS", (root / "host" / "share").string());
  testing::ScopedEnv path("PATH", (root / "host" / "bin").string());

  EXPECT_EQ(browsers(storeValues(Store::battlenetCN)), firefox.string() + " --new-window");
  EXPECT_EQ(browsers(storeValues(Store::battlenet)), std::nullopt) << "only the China bottle";
  EXPECT_EQ(browsers(storeValues(Store::steam)), std::nullopt);

  // Without any browser the bottle gets no value.
  fs::remove(firefox);
  EXPECT_EQ(browsers(storeValues(Store::battlenetCN)), std::nullopt);
}

}  // namespace
}  // namespace ombrel
