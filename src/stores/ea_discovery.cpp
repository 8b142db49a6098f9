/*
 * Finds the games installed by EA's client in a bottle. Candidate folders come from the registry
 * and then from the default games folder; each folder's XML manifest is streamed through expat
 * into a Reader, tidied into a Manifest and turned into a DiscoveredGame. Duplicates are dropped
 * at two levels, first by real folder and then by first content id, and the earlier entry wins
 * both times. A folder without a usable manifest is skipped and the scan goes on. `inputs` walks
 * the same folders to name the paths the result is drawn from.
 */
#include "stores/ea_discovery.h"

#include <expat.h>

#include <algorithm>
#include <set>

#include "base/blanks.h"
#include "base/unicode.h"
#include "bottles/bottle_file.h"
#include "bottles/dos_devices.h"
#include "bottles/wine_registry_text.h"
#include "stores/added_store_game.h"

namespace ombrel::EADiscovery {

namespace {

// Collects what one document says while expat walks it.
struct Reader {
  std::vector<std::string> contentIDs;
  std::vector<std::pair<std::string, std::string>> titles;  // locale, text
  std::vector<std::string> filePaths;
  // Names of the open elements, in lower case, outermost first. It grows and shrinks together with
  // `locales`, so both have the same length between callbacks.
  std::vector<std::string> stack;
  // The locale in force for each open element, either its own or the one inherited from its
  // parent; empty when neither has one.
  std::vector<std::string> locales;
  // Characters seen since the last tag, opening or closing.
  std::string text;

  void start(const char* name, const char** attributes) {
    // An element without a locale attribute takes its parent's, so a title inside a "localeInfo"
    // marked en_US is recorded as en_US.
    std::string locale = locales.empty() ? std::string() : locales.back();
    // Expat passes names and values alternately, ended by a null, hence the step of two.
    for (const char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
      if (Unicode::lowercased(attribute[0]) == "locale") {
        locale = attribute[1];
        break;
      }
    }
    stack.push_back(Unicode::lowercased(name));
    locales.push_back(std::move(locale));
    text.clear();
  }

  void end() {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    // Clearing at both kinds of tag keeps a child's text out of its parent's. For
    // <a>x<b>y</b>z</a>, b ends with "y" and a with "z"; the "x" was dropped when b opened.
    text.clear();
    if (stack.empty()) return;
    const std::string name = std::move(stack.back());
    const std::string locale = std::move(locales.back());
    stack.pop_back();
    locales.pop_back();
    if (trimmed.empty()) return;
    // The element itself is already popped, so the back of the stack is now its parent.
    const std::string parent = stack.empty() ? std::string() : stack.back();
    if (name == "contentid" && parent == "contentids") {
      contentIDs.push_back(trimmed);
    } else if (name == "gametitle") {
      // This element counts wherever it stands, while a plain "title" below must sit directly in
      // "localeinfo". Both forms feed one list in document order.
      titles.emplace_back(locale, trimmed);
    } else if (name == "title" && parent == "localeinfo") {
      titles.emplace_back(locale, trimmed);
    } else if (name == "filepath" &&
               std::find(stack.begin(), stack.end(), "launcher") != stack.end()) {
      // Any open ancestor named "launcher" is enough, not just the direct parent.
      filePaths.push_back(trimmed);
    }
  }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  static_cast<Reader*>(data)->start(name, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char*) { static_cast<Reader*>(data)->end(); }

void XMLCALL onText(void* data, const XML_Char* text, int length) {
  // Expat may deliver one run of text in several pieces, none of them null-terminated, so each is
  // appended by its length.
  static_cast<Reader*>(data)->text.append(text, static_cast<std::size_t>(length));
}

// Windows names ignore letter case, so "program files/ea games" is the games folder too.
std::filesystem::path gamesFolderIn(const std::filesystem::path& bottle) {
  // The constant is written with forward slashes and the lookup takes a Windows path, so
  // "drive_c/Program Files/EA Games" is turned to backslashes first.
  std::string windowsPath(gamesFolder);
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  if (auto found = DosDevices::existingFile(windowsPath, bottle)) return *found;
  // With no match the plain path is still returned, so `inputs` can name the folder before it
  // exists.
  return bottle / gamesFolder;
}

std::optional<std::filesystem::path> manifestFile(const std::filesystem::path& folder) {
  return DosDevices::existingFile(manifestPath, folder);
}

}  // namespace

std::optional<Manifest> Manifest::parse(std::string_view xml) {
  Reader reader;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return std::nullopt;
  // No handler for external entities and no parameter entities: nothing outside the
  // document is ever read.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  // The whole document goes in as one final piece, so XML that stops halfway is an error. The
  // length is passed as an int, so the text must be small enough to fit one.
  const bool parsed =
      XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // After a syntax error everything already collected is thrown away, even ids read before the bad
  // spot.
  if (!parsed) return std::nullopt;

  Manifest manifest;
  std::set<std::string> seen;
  for (const std::string& id : reader.contentIDs) {
    // The first spelling is kept and order is preserved: "AB1", "ab1", "C2" leaves "AB1", "C2".
    // Order matters because `games` identifies the install by the first id.
    if (seen.insert(Unicode::lowercased(id)).second) manifest.contentIDs.push_back(id);
  }
  // `games` takes the front id without checking, and relies on this return.
  if (manifest.contentIDs.empty()) return std::nullopt;
  for (const auto& [locale, title] : reader.titles) {
    if (Unicode::equalIgnoringCase(locale, "en_US")) {
      manifest.title = title;
      break;
    }
  }
  // With no en_US title, the first one in the document is used, whatever its language.
  if (!manifest.title && !reader.titles.empty()) manifest.title = reader.titles.front().second;
  for (const std::string& path : reader.filePaths) {
    if (auto found = program(path)) manifest.programs.push_back(*found);
  }
  return manifest;
}

std::optional<std::string> program(std::string_view filePath) {
  std::string text(trimmedOf(filePath));
  // A path such as "[HKEY_LOCAL_MACHINE\Software\Studio\Install Dir]\Bin\Game.exe" loses its
  // bracketed part here and its leading slash below, leaving "Bin\Game.exe". An opening bracket
  // that is never closed leaves the text whole.
  if (text.starts_with('[')) {
    if (const std::size_t close = text.find(']'); close != std::string::npos) {
      text = text.substr(close + 1);
    }
  }
  text = std::string(trimmedOf(text, "\\/ "));
  // Only the comparison is in lower case; the returned path keeps its own letters.
  if (!Unicode::lowercased(text).ends_with(".exe")) return std::nullopt;
  return text;
}

std::vector<Folder> folders(const std::filesystem::path& bottle) {
  std::vector<Folder> out;
  // Shared by both passes, so a folder the registry names is not added again from the games folder
  // and keeps its key name.
  std::set<std::string> seen;
  for (const auto& key :
       WineRegistryText::keys(registryKeys, bottle, WineRegistryText::systemFile)) {
    auto path = key.value("Install Dir");
    if (!path) path = key.value("InstallDir");
    if (!path) continue;
    auto url = DosDevices::hostURL(*path, bottle);
    if (!url || !BottleFile::isDirectory(*url)) continue;
    // Recorded only once the folder is known to exist; a stale registry path claims nothing.
    if (!seen.insert(AddedStoreGame::resolvedKey(*url)).second) continue;
    out.push_back(Folder{*path, *url, key.name()});
  }
  std::vector<std::string> names;
  std::error_code error;
  const std::filesystem::path games = gamesFolderIn(bottle);
  // by-path: a store client's own folders
  std::filesystem::directory_iterator entries(games, error);
  // A games folder that can't be opened sets `error` instead of throwing, and the registry's
  // folders are still returned.
  if (!error) {
    for (const auto& entry : entries) {
      std::string name = entry.path().filename().string();
      if (!name.starts_with('.')) names.push_back(std::move(name));
    }
  }
  // Directory iteration has no defined order; sorting makes the result repeatable, including which
  // duplicate wins.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::filesystem::path url = games / name;
    if (!BottleFile::isDirectory(url)) continue;
    if (!seen.insert(AddedStoreGame::resolvedKey(url)).second) continue;
    out.push_back(Folder{std::nullopt, url, std::nullopt});
  }
  return out;
}

std::optional<Manifest> manifest(const std::filesystem::path& folder) {
  auto file = manifestFile(folder);
  if (!file) return std::nullopt;
  auto bytes = BottleFile::data(*file, BottleFile::maxTextBytes, folder);
  if (!bytes) return std::nullopt;
  // The view borrows `bytes`, which is enough because the parser copies what it keeps into
  // strings.
  return Manifest::parse(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::vector<DiscoveredGame> games(const std::filesystem::path& bottle, const BottleID& bottleID) {
  std::vector<DiscoveredGame> out;
  std::set<std::string> seen;
  for (const Folder& folder : folders(bottle)) {
    auto found = manifest(folder.url);
    if (!found) continue;
    const std::string& first = found->contentIDs.front();
    // When two folders share a first id, the one listed earlier stays, so a registry folder beats
    // one found only by listing.
    if (!seen.insert(Unicode::lowercased(first)).second) continue;
    std::optional<std::string> item;
    // Ids "1001" and "1002" give "1001,1002"; a single id leaves the item empty, since the app id
    // already holds it.
    if (found->contentIDs.size() >= 2) {
      std::string joined;
      for (const std::string& id : found->contentIDs) joined += (joined.empty() ? "" : ",") + id;
      item = std::move(joined);
    }
    // The manifest's title comes first, then the registry key's name, then the folder's name,
    // which is the last resort for folders found by listing.
    const std::string title = found->title     ? *found->title
                              : folder.keyName ? *folder.keyName
                                               : folder.url.filename().string();
    auto game = AddedStoreGame::make(StoreApp{Store::ea, first, std::nullopt, item}, title,
                                     folder.url, found->programs, bottle, bottleID);
    if (game) out.push_back(std::move(*game));
  }
  AddedStoreGame::sortByTitle(out);
  return out;
}

std::vector<std::filesystem::path> inputs(const std::filesystem::path& bottle) {
  std::vector<std::filesystem::path> out{bottle / WineRegistryText::systemFile,
                                         gamesFolderIn(bottle)};
  // Only manifests that exist are added, whether or not they parse.
  for (const Folder& folder : folders(bottle)) {
    if (auto file = manifestFile(folder.url)) out.push_back(*file);
  }
  return out;
}

}  // namespace ombrel::EADiscovery
