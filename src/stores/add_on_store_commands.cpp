/*
 * Builds the commands for running a store's client and installer out of that store's description,
 * and checks a game's ids before any request is made from them. The request and installer
 * functions are copied into closures, so the returned struct can be used without going back to the
 * description. The id check runs inside the request closure on each call, not when the commands
 * are built.
 */
#include "stores/add_on_store_commands.h"

#include <string_view>

#include "base/unicode.h"

namespace ombrel {

namespace {

bool safePart(std::string_view part, std::string_view joiners) {
  if (Unicode::hasControlCharacters(part)) return false;
  // Percent-encoding leaves dots alone, so these would still be path steps in a URL.
  if (part == "." || part == "..") return false;
  return part.find_first_of(joiners) == std::string_view::npos;
}

}  // namespace

bool isSafeStoreApp(const StoreApp& app) {
  if (app.id.empty()) return false;
  // With no joiner the search set is empty and matches nothing, so for stores other than Epic and
  // EA only the control-character and dot checks count.
  const std::string_view joiner = app.store == Store::epic ? ":" : "";
  if (!safePart(app.id, app.store == Store::ea ? "," : joiner)) return false;
  if (app.namespace_ && !safePart(*app.namespace_, joiner)) return false;
  if (!app.item) return true;
  if (app.store != Store::ea) return safePart(*app.item, joiner);
  // EA joins its several content ids in the item with ","; each must be safe on its own.
  const std::string_view item = *app.item;
  // The "<=" gives the part after a last comma its own check: "a,b" is looked at as "a" and "b",
  // while "a," ends with an empty part, which passes.
  for (std::size_t start = 0; start <= item.size();) {
    std::size_t end = item.find(',', start);
    if (end == std::string_view::npos) end = item.size();
    if (!safePart(item.substr(start, end - start), "")) return false;
    start = end + 1;
  }
  return true;
}

std::optional<AddOnStoreCommands> AddOnStoreCommandSource::commands(Store store) const {
  const StoreDescription* description = store::descriptor(store);
  if (description == nullptr) return std::nullopt;
  AddOnStoreCommands commands;
  commands.clientSwitches = description->clientSwitches;
  commands.request = [request = description->request](
                         const StoreApp& app,
                         bool install) -> std::optional<std::vector<std::string>> {
    // A refused id and a store without a request both give nullopt, so the caller cannot tell them
    // apart.
    if (!request || !isSafeStoreApp(app)) return std::nullopt;
    return request(app, install);
  };
  commands.installerArguments =
      [arguments = description->installer.arguments](const std::filesystem::path& installer) {
        // Without arguments of its own, the installer is run by its path alone.
        if (!arguments) return std::vector<std::string>{installer.string()};
        return arguments(installer);
      };
  commands.installerTimeout = description->installer.timeout;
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
