// The arguments that ask a running add-on store client to start one of its games; pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct StoreApp;

// One character that is a single scalar below 128 and numeric: only "0" to "9".
bool isASCIIDigit(std::string_view character);
// Not empty and made only of ASCII digits.
bool isASCIIDigits(std::string_view text);

namespace EpicStore {
// "com.epicgames.launcher://apps/" + namespace%3Aitem%3Aid (or the id alone) +
// "?action=launch&silent=true", each part percent-encoded.
std::string launchURI(const StoreApp& app);
std::optional<std::vector<std::string>> request(const StoreApp& app, bool install);
}  // namespace EpicStore

namespace GOGStore {
// "/command=runGame", "/gameId=" + id, for an id of ASCII digits only.
std::optional<std::vector<std::string>> launchArguments(const StoreApp& app);
std::optional<std::vector<std::string>> request(const StoreApp& app, bool install);
}  // namespace GOGStore

namespace EAStore {
// "origin2://game/launch?offerIds=" + the item's ids (else the id), encoded, joined by ",".
std::string launchURI(const StoreApp& app);
std::optional<std::vector<std::string>> request(const StoreApp& app, bool install);
}  // namespace EAStore

namespace AmazonStore {
// "amazon-games://play/" + the encoded id.
std::string launchURI(const StoreApp& app);
std::optional<std::vector<std::string>> request(const StoreApp& app, bool install);
}  // namespace AmazonStore

}  // namespace ombrel
