// What an add-on store's description gives its client and installer runs: the fixed client
// switches, the arguments that start or install one game, the installer's command line and
// its time limit. The descriptions themselves don't carry these yet; until they do, every
// add-on store answers with no switches, no request and the installer run bare.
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

class AddOnStoreCommandSource {
 public:
  virtual ~AddOnStoreCommandSource() = default;
  // Present exactly for the stores that have a description.
  virtual std::optional<AddOnStoreCommands> commands(Store store) const;

  static std::shared_ptr<AddOnStoreCommandSource> shared();
  static Shared<AddOnStoreCommandSource>& sharedHolder();
};

}  // namespace ombrel
