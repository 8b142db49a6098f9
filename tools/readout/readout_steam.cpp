// ombrel-inspect for Steam's files: the binary app cache (appinfo.vdf) and text key-values
// files (.vdf, .acf).
#include <algorithm>

#include "base/whole_file.h"
#include "formats/appinfo.h"
#include "formats/kv.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

// Null stands for a field the file does not have; an empty text stays "".
nlohmann::json optionalText(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

// Objects become lists of [key, value] pairs: key-values keep order and repeated keys.
nlohmann::json treeJSON(const KV& tree) {
  // A text ends the recursion. Anything else becomes a list, which is [] when it has no entries. A
  // key "a" holding "b" twice, with the values 1 and 2, gives [["a", [["b", "1"], ["b", "2"]]]]; a
  // JSON object would have kept just one "b".
  if (const auto text = tree.text()) return std::string(*text);
  nlohmann::json pairs = nlohmann::json::array();
  for (const KV::Entry& entry : tree.entries()) {
    pairs.push_back(nlohmann::json::array({std::string(entry.key), treeJSON(entry.value)}));
  }
  return pairs;
}

nlohmann::json launchJSON(const AppInfoVDF::Launch& launch) {
  return {{"key", launch.key},
          {"executable", launch.executable},
          {"arguments", launch.arguments},
          {"workingDir", optionalText(launch.workingDir)},
          {"description", optionalText(launch.description)},
          {"type", optionalText(launch.type)},
          {"osList", launch.osList},
          {"osArch", optionalText(launch.osArch)},
          {"betaKey", optionalText(launch.betaKey)},
          {"ownsDLC", optionalText(launch.ownsDLC)},
          {"realm", optionalText(launch.realm)}};
}

// Lists the apps in the order of the file's ID list. Refuses the file only when the cache as a
// whole can't be read; trouble with a single app is reported inside the result.
std::optional<nlohmann::json> readAppInfo(const std::filesystem::path& path, const Options&) {
  const auto file = AppInfoVDF::read(path);
  if (!file) return std::nullopt;
  nlohmann::json apps = nlohmann::json::array();
  for (const std::uint32_t id : file->appIDs) {
    const auto app = file->app(id);
    // An app that can't be read is still listed, with its ID and a mark, so one bad record does
    // not hide the rest and the list stays as long as the ID list.
    if (!app) {
      apps.push_back({{"id", id}, {"unreadable", true}});
      continue;
    }
    nlohmann::json launches = nlohmann::json::array();
    for (const AppInfoVDF::Launch& launch : app->launches()) launches.push_back(launchJSON(launch));
    apps.push_back({{"id", id},
                    {"changeNumber", app->changeNumber},
                    {"lastUpdated", app->lastUpdated.iso8601()},
                    {"name", optionalText(app->name())},
                    {"type", optionalText(app->type())},
                    {"osList", app->osList()},
                    {"installDir", optionalText(app->installDir())},
                    {"launches", launches}});
  }
  return nlohmann::json{{"version", file->version},
                        {"universe", file->universe},
                        {"keyStrings", file->strings.size()},
                        {"apps", apps}};
}

std::optional<nlohmann::json> readKeyValues(const std::filesystem::path& path, const Options&) {
  // Nearly any text reads as key-values, so only Steam's extensions are asked, and files
  // with zero bytes (Steam's binary .vdf files) are left alone.
  auto extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  // Checked before the file is read, so files with other extensions cost nothing here. The
  // comparison is made on the lowered copy, so ".VDF" passes too.
  if (extension != ".vdf" && extension != ".acf") return std::nullopt;
  // The size limit passed is 64 MiB, 67108864 bytes.
  const std::optional<std::string> bytes = readWholeFileText(path, 64 * 1024 * 1024);
  if (!bytes) return std::nullopt;
  // The search covers the whole content, because a std::string knows its length and does not end
  // at the first zero byte.
  if (bytes->find('\0') != std::string::npos) return std::nullopt;
  // The parser is given a view into bytes, which stays in scope until the tree has been turned
  // into JSON. treeJSON copies keys and texts into strings of their own, so the result does not
  // depend on that buffer.
  const auto tree = KeyValues::parse(std::string_view(*bytes));
  if (!tree) return std::nullopt;
  return nlohmann::json{{"tree", treeJSON(*tree)}};
}

// The app cache shares the .vdf extension with the text files, and its higher number lets the
// binary reader try first. At 1, the key-values reader comes after the more specific formats but
// still ahead of the protobuf reader at -100.
const bool registeredAppInfo = registerFormat({"steam-appinfo", 20, readAppInfo});
const bool registeredKeyValues = registerFormat({"steam-keyvalues", 1, readKeyValues});

}  // namespace

}  // namespace ombrel::readout
