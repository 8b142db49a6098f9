// What an add-on store's description gives its client and installer runs: the fixed client
// switches, the arguments that start or install one game, the installer's command line and
// its time limit. The ids of a game come from the store client's own files, so a game whose
// ids could change what the request means is refused before its description sees it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/store_description.h"
#include "platform/shared.h"

namespace ombrel {

struct AddOnStoreCommands {
  std::vector<std::string> clientSwitches;
  // The extra client arguments for one game; nullopt means the client is only opened.
  std::function<std::optional<std::vector<std::string>>(const StoreApp&, bool install)> request;
  // The installer's command line in the bottle, program first.
  std::function<std::vector<std::string>(const std::filesystem::path& installer)>
      installerArguments;
  std::chrono::milliseconds installerTimeout{std::chrono::seconds(600)};
};

// Whether the store's request may be built from the app's ids: an id is there, no part holds
// a control character or is a "." or ".." path step, and no part holds the character the
// store's request uses to join parts (":" for Epic; "," in EA's single id).
bool isSafeStoreApp(const StoreApp& app);

class AddOnStoreCommandSource {
 public:
  virtual ~AddOnStoreCommandSource() = default;
  // Present exactly for the stores that have a description.
  virtual std::optional<AddOnStoreCommands> commands(Store store) const;

  static std::shared_ptr<AddOnStoreCommandSource> shared();
  static Shared<AddOnStoreCommandSource>& sharedHolder();
};

}  // namespace ombrel
