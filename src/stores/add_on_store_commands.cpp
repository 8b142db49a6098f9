#include "stores/add_on_store_commands.h"

namespace ombrel {

std::optional<AddOnStoreCommands> AddOnStoreCommandSource::commands(Store store) const {
  if (store::descriptor(store) == nullptr) return std::nullopt;
  AddOnStoreCommands commands;
  commands.request = [](const StoreApp&, bool) {
    return std::optional<std::vector<std::string>>();
  };
  commands.installerArguments = [](const std::filesystem::path& installer) {
    return std::vector<std::string>{installer.string()};
  };
  return commands;
}

std::shared_ptr<AddOnStoreCommandSource> AddOnStoreCommandSource::shared() {
  return sharedHolder().get();
}

Shared<AddOnStoreCommandSource>& AddOnStoreCommandSource::sharedHolder() {
  static Shared<AddOnStoreCommandSource> holder(
      [] { return std::make_shared<AddOnStoreCommandSource>(); });
  return holder;
}

}  // namespace ombrel
