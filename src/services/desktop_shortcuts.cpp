/*
 * Turns a game into a desktop entry with an icon and reads such entries back. No index is kept:
 * the files are the record, so lookups list the folder and parse its entries again. An entry
 * belongs to a game by the id stored inside it, because different ids can give the same file name.
 * A write settles the command first, then the entry's path, then saves the icon and last the entry
 * that names it. The icon's path is derived from the entry's name, which lets removal find it
 * without reading the Icon key.
 */
#include "services/desktop_shortcuts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/app_removing.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "engine/program_names.h"
#include "model/ports/game_shortcuts.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"
#include "platform/trash.h"
#include "platform/user_folders.h"
#include "services/game_link_text.h"

namespace ombrel {

namespace {

constexpr std::uint64_t entryCap = 64 * 1024;
constexpr std::string_view entrySuffix = ".desktop";
// A file name stays well below the file system's 255 bytes with a suffix and a number.
constexpr std::size_t stemIDLimit = 200;

// lstat looks at the path itself, so a symbolic link isn't a regular file even when its target is
// one. Links under an entry name are therefore not listed or moved to the trash.
bool isRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A link whose target is gone still counts as present, so freeEntry doesn't hand out its name.
bool existsAt(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The comparison is strict: "ombrel-game-.desktop" has nothing between prefix and suffix and is
// refused.
bool isEntryName(std::string_view name) {
  return name.size() > DesktopShortcuts::entryPrefix.size() + entrySuffix.size() &&
         name.starts_with(DesktopShortcuts::entryPrefix) && name.ends_with(entrySuffix);
}

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The keys of the entry's main group, values unescaped; a key given twice keeps the first.
std::map<std::string, std::string> mainGroup(std::string_view text) {
  std::map<std::string, std::string> keys;
  bool inMain = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On a last line without a line feed, end is npos and substr takes all that is left.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header switches reading off, so an Exec in a later action group can't stand in
      // for the main one.
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key(trimmedSpaces(line.substr(0, equals)));
    std::string_view value = line.substr(equals + 1);
    // Blanks go before unescaping, so a leading space written as "\s" survives. Trailing blanks
    // stay part of the value.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    keys.emplace(key, DesktopShortcuts::unescapedValue(value));
  }
  return keys;
}

}  // namespace

DesktopShortcuts::DesktopShortcuts(std::filesystem::path folder, std::filesystem::path iconFolder,
                                   TrashAction trash)
    : folder_(std::move(folder)), iconFolder_(std::move(iconFolder)), trash_(std::move(trash)) {}

DesktopShortcuts::TrashAction DesktopShortcuts::defaultTrash() {
  return [](const std::filesystem::path& item) {
    // by-path: the desktop's folders
    Trash::shared()->moveToTrashByPath(item);
  };
}

bool DesktopShortcuts::isLive() {
  const auto unset = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
  };
  return unset("OMBREL_DATA_ROOT") && unset("OMBREL_SCENE");
}

std::optional<DesktopShortcuts> DesktopShortcuts::live() {
  if (!isLive()) return std::nullopt;
  const std::filesystem::path data = UserFolders::shared()->dataHome();
  return DesktopShortcuts(data / "applications", data / "icons" / "hicolor" / "512x512" / "apps");
}

std::string DesktopShortcuts::appName(std::string_view title) {
  std::string name = ProgramNames::displayName(lossyUTF8(title));
  const std::u32string all = Unicode::scalars(name);
  if (all.size() > nameLimit) {
    // Cut at a whole character: count the bytes of the first nameLimit characters.
    std::size_t bytes = 0;
    // nameLimit counts characters but substr counts bytes: for a name of 81 two-byte letters the
    // loop stops at 160 bytes, which keeps 80 letters and splits none.
    for (std::size_t i = 0; i < nameLimit; ++i) {
      std::size_t malformed = 0;
      bytes += utf8SequenceLength(std::string_view(name).substr(bytes), malformed);
    }
    // The cut can fall just after a space between words, so the end is trimmed again.
    name = Unicode::trimmedWhitespace(name.substr(0, bytes));
  }
  return name.empty() ? std::string("Game") : name;
}

// Ids can collide here: "A.b" and "a-b" both give "ombrel-game-a-b", and freeEntry then tells them
// apart by number. The result is plain ASCII of at most 212 bytes, 12 for the prefix and 200 for
// the id.
std::string DesktopShortcuts::entryStem(std::string_view gameID) {
  std::string stem(entryPrefix);
  std::size_t mapped = 0;
  for (char32_t c : Unicode::scalars(gameID)) {
    // Ids that differ only after their first 200 characters share a stem too.
    if (mapped++ == stemIDLimit) break;
    if (c >= 'A' && c <= 'Z') {
      stem.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      stem.push_back(static_cast<char>(c));
    } else {
      stem.push_back('-');
    }
  }
  return stem;
}

// Kept in the entry under artKey, this text records the icon's source. Art that is neither Steam
// nor a file gives "label".
std::string DesktopShortcuts::artText(const GameItem::Art& art) {
  if (const auto* steam = std::get_if<GameItem::Art::Steam>(&art.value))
    return "steam:" + std::to_string(steam->appID);
  if (const auto* file = std::get_if<GameItem::Art::File>(&art.value))
    return "file:" + file->url.string();
  return "label";
}

bool DesktopShortcuts::hasScalarOutside(std::string_view text, std::string_view allowed) {
  const std::u32string set = Unicode::scalars(allowed);
  for (char32_t c : Unicode::scalars(text))
    if (set.find(c) == std::u32string::npos) return true;
  return false;
}

std::optional<std::string> DesktopShortcuts::execLine(const std::string& gameID,
                                                      const std::string& key) {
  const std::optional<std::string> link = GameLinkText::urlString(gameID, key);
  // The quoting below escapes nothing but "%", so it relies on this check: linkCharacters leaves
  // out the double quote, backslash, "$" and backtick, which keep a meaning inside quotes.
  if (!link || hasScalarOutside(*link, linkCharacters)) return std::nullopt;
  // Quoted, since "?", "&" and "~" are reserved in Exec; "%" alone would start a field code.
  std::string exec = "xdg-open \"";
  // A link holding "a%20b" comes out as "a%%20b", which the launcher turns back into "a%20b".
  for (char c : *link) {
    exec.push_back(c);
    if (c == '%') exec.push_back('%');
  }
  exec.push_back('"');
  return exec;
}

std::string DesktopShortcuts::escapedValue(std::string_view raw) {
  const std::string text = lossyUTF8(raw);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        // Readers drop blanks after "=", so only a space in first place needs the escape: " a b"
        // becomes "\sa b".
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        // Other control bytes have no escape in the format; they never reach a launcher's
        // name, which is cleaned first.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          // These bytes are the replacement character U+FFFD, so such a control byte doesn't come
          // back through unescapedValue.
          out += "\xEF\xBF\xBD";
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

std::string DesktopShortcuts::unescapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end starts no escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        // An unknown escape keeps both its characters, so "\q" stays "\q".
        out.push_back('\\');
        out.push_back(text[i]);
    }
  }
  return out;
}

// Each passed-in value goes through escapedValue, which leaves no raw line break, so a title or id
// can't start a line of its own and add a key.
std::string DesktopShortcuts::entryText(const std::string& gameID, const std::string& name,
                                        const std::string& art, const std::string& exec,
                                        const std::optional<std::filesystem::path>& icon) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
  text += "Name=" + escapedValue(name) + "\n";
  text += "Exec=" + escapedValue(exec) + "\n";
  if (icon) text += "Icon=" + escapedValue(icon->string()) + "\n";
  text += "Terminal=false\nCategories=Game;\n";
  text += std::string(gameIDKey) + "=" + escapedValue(gameID) + "\n";
  text += std::string(artKey) + "=" + escapedValue(art) + "\n";
  return text;
}

// The icon shares the entry's file name, number included: "ombrel-game-x-2.desktop" goes with
// "ombrel-game-x-2.png". Changing this rule would strand the icons already written.
std::filesystem::path DesktopShortcuts::iconFor(const std::filesystem::path& entry) const {
  return iconFolder_ / (entry.stem().string() + ".png");
}

std::filesystem::path DesktopShortcuts::freeEntry(const std::string& stem,
                                                  std::string_view gameID) const {
  // The first try has no number. If another game holds "ombrel-game-x.desktop", the next is
  // "ombrel-game-x-2.desktop", and so on up to 99.
  for (int number = 1; number <= 99; ++number) {
    const std::string name =
        number == 1 ? stem + ".desktop" : stem + "-" + std::to_string(number) + ".desktop";
    const std::filesystem::path candidate = folder_ / name;
    if (!existsAt(candidate)) return candidate;
    // Another of this game's entries counts as free: it is the one being replaced.
    if (const auto held = shortcut(candidate); held && held->gameID == gameID) return candidate;
  }
  // With all 99 names held, eight characters of a random UUID take the number's place.
  return folder_ / (stem + "-" + UUID::random().lowercasedText().substr(0, 8) + ".desktop");
}

std::filesystem::path DesktopShortcuts::write(const std::string& gameID, const std::string& title,
                                              const std::string& art,
                                              const std::optional<std::string>& iconPNG,
                                              const std::string& key) const {
  // Both refusals come before any folder or file is touched.
  const std::optional<std::string> exec = execLine(gameID, key);
  if (!exec) throw GameShortcuts::Failure("A shortcut can't be made for this game.");
  // The removal takes the app's entries away; none is written back behind it.
  if (AppRemoving::underway()) throw GameShortcuts::Failure("A shortcut can't be made now.");
  const std::string name = appName(title);
  std::filesystem::create_directories(folder_);  // by-path: the desktop's folders
  // A game that already has an entry keeps its path, whatever its number, so rewriting doesn't
  // leave a second launcher behind.
  const std::optional<Shortcut> replaced = shortcutFor(gameID);
  const std::filesystem::path entry =
      replaced ? replaced->entry : freeEntry(entryStem(gameID), gameID);
  std::optional<std::filesystem::path> icon;
  if (iconPNG) {
    std::filesystem::create_directories(iconFolder_);  // by-path: the desktop's folders
    icon = iconFor(entry);
    // The icon goes first: if this throws, the entry isn't written and doesn't name a picture that
    // was not saved.
    AtomicWrite::write(*icon, *iconPNG);  // by-path: the desktop's folders
  }
  // Owner only: the entry holds the per-install key.
  // by-path: the desktop's folders
  AtomicWrite::write(entry, entryText(gameID, name, art, *exec, icon),
                     {.access = AtomicWrite::Access::ownerOnly});
  // The new entry names no icon, so the old picture is dropped, but only once that entry is in
  // place. It is deleted outright rather than trashed, and a failure only leaves an unused file.
  if (!icon && replaced) {
    std::error_code ignored;
    // by-path: the desktop's folders
    if (isRegularFile(iconFor(entry))) std::filesystem::remove(iconFor(entry), ignored);
  }
  return entry;
}

std::optional<DesktopShortcuts::Shortcut> DesktopShortcuts::shortcut(
    const std::filesystem::path& entry) const {
  const std::string name = entry.filename().string();
  if (!isEntryName(name) || !isRegularFile(entry)) return std::nullopt;
  std::error_code error;
  const std::optional<std::string> text = OwnFile::readText(entry, entryCap, error);
  if (!text) return std::nullopt;
  const std::map<std::string, std::string> keys = mainGroup(*text);
  const auto value = [&](std::string_view key) -> std::optional<std::string> {
    const auto found = keys.find(std::string(key));
    if (found == keys.end()) return std::nullopt;
    return found->second;
  };
  const std::optional<std::string> id = value(gameIDKey);
  // A fitting file name isn't enough: without a valid id the file isn't taken as the app's own, so
  // removal leaves it alone. A missing name or art text merely reads as empty.
  if (!id || !GameLinkText::validGameID(*id)) return std::nullopt;
  return Shortcut{*id, value("Name").value_or(""), value(artKey).value_or(""), entry};
}

std::vector<DesktopShortcuts::Shortcut> DesktopShortcuts::list() const {
  std::vector<std::string> names;
  // Errors end the scan instead of throwing: a missing folder gives an empty list, and a failure
  // midway keeps the names read so far.
  std::error_code error;
  // by-path: the desktop's folders
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (isEntryName(name)) names.push_back(name);
  }
  // Directory order is unspecified. Sorting by the code points of the composed form gives a
  // repeatable order, which shortcutFor depends on when a game has several entries.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    using Unicode::NormalForm;
    return Unicode::scalars(Unicode::normalized(a, NormalForm::nfc)) <
           Unicode::scalars(Unicode::normalized(b, NormalForm::nfc));
  });
  std::vector<Shortcut> shortcuts;
  for (const std::string& name : names)
    if (std::optional<Shortcut> read = shortcut(folder_ / name)) shortcuts.push_back(*read);
  return shortcuts;
}

std::optional<DesktopShortcuts::Shortcut> DesktopShortcuts::shortcutFor(
    std::string_view gameID) const {
  // With duplicates, the first by entry name wins, and that is the one write() replaces.
  for (Shortcut& held : list())
    if (held.gameID == gameID) return std::move(held);
  return std::nullopt;
}

// Reads the file again rather than trusting the held copy. Only the command is compared, so a
// changed key gives false while a changed title or picture doesn't. mainGroup has unescaped the
// value, so it is matched against the plain execLine text.
bool DesktopShortcuts::isCurrent(const Shortcut& held, const std::string& key) const {
  const std::optional<std::string> exec = execLine(held.gameID, key);
  if (!exec || !isRegularFile(held.entry)) return false;
  std::error_code error;
  const std::optional<std::string> text = OwnFile::readText(held.entry, entryCap, error);
  if (!text) return false;
  const std::map<std::string, std::string> keys = mainGroup(*text);
  const auto found = keys.find("Exec");
  return found != keys.end() && found->second == *exec;
}

void DesktopShortcuts::remove(std::string_view gameID) const {
  // Goes through the whole list, so duplicates of the game's entry go too. The list is complete
  // before the first move, so the folder isn't being scanned while it changes.
  for (const Shortcut& held : list()) {
    if (held.gameID != gameID) continue;
    // The entry goes before its icon: if the trash refuses it, the launcher keeps its picture.
    trash_(held.entry);
    if (isRegularFile(iconFor(held.entry))) trash_(iconFor(held.entry));
  }
}

std::size_t DesktopShortcuts::removeAll() const {
  // The count comes from this list. When a move throws, no count is returned and the items moved
  // before it stay in the trash.
  const std::vector<Shortcut> all = list();
  for (const Shortcut& held : all) {
    trash_(held.entry);
    if (isRegularFile(iconFor(held.entry))) trash_(iconFor(held.entry));
  }
  return all.size();
}

}  // namespace ombrel
