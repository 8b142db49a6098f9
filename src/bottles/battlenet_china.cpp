/*
 * Finds a browser on the host and stores the command that starts it, as a Windows command line, in
 * a registry file. XdgHostBrowsers::command goes through the desktop entries first and then the
 * programs on PATH, in places given to the object or read from the environment at each call.
 * BattlenetChina works with any HostBrowsers: it picks the first browser that has a command,
 * quotes its arguments and refuses a line it won't store. The overloads without a host use the
 * shared one.
 */
#include "bottles/battlenet_china.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

#include "base/unicode.h"
#include "base/whole_file.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace {

namespace fs = std::filesystem;

// Desktop entries are a few kilobytes; anything far larger is no browser's.
constexpr std::uint64_t desktopEntryCap = 1 << 20;

// Splits a colon-separated list and keeps the absolute items in order: "/a::b:/c" gives /a and /c.
// A null list gives no folders.
std::vector<fs::path> absoluteFolders(const char* list) {
  std::vector<fs::path> folders;
  if (list == nullptr) return folders;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view item = rest.substr(0, colon);
    if (!item.empty() && item.front() == '/') folders.emplace_back(item);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

bool isExecutableFile(const fs::path& file) {
  // The type check keeps out folders, which usually have execute permission as well. Links are
  // followed, so a link to a program counts.
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

// An absolute program as it is; a bare name through PATH. A relative path with a slash would
// depend on the working folder, so it is refused.
std::optional<fs::path> resolveProgram(const std::string& program,
                                       const std::vector<fs::path>& path) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    if (program.front() != '/' || !isExecutableFile(program)) return std::nullopt;
    return fs::path(program);
  }
  // The first folder that has the program wins, as in a shell.
  for (const fs::path& folder : path) {
    if (isExecutableFile(folder / program)) return folder / program;
  }
  return std::nullopt;
}

// A value's escapes: \s, \n, \t, \r and \\.
std::string unescapedValue(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    // The two strings are paired by position, so an escape added to one needs its meaning at the
    // same index in the other.
    constexpr std::string_view escapes = "sntr\\";
    constexpr std::string_view meanings = " \n\t\r\\";
    if (const auto at = escapes.find(next); at != std::string_view::npos) {
      text += meanings[at];
    } else {
      // An unknown escape stays whole. The \" and \$ of a quoted Exec argument thus pass through
      // here and are resolved by execArguments.
      text += '\\';
      text += next;
    }
  }
  return text;
}

// The keys of the "Desktop Entry" group; the first of a repeated key holds.
std::map<std::string, std::string> desktopEntryKeys(std::string_view text) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches reading off, so keys of an action group further down can't
      // be taken for the entry's own.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The key keeps a language suffix such as "[de]", so a translated key never stands in for the
    // plain one.
    std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    keys.emplace(std::string(key), unescapedValue(value));
  }
  return keys;
}

// What one file says about an id. The default value means there is no entry here and the next
// folder may be tried; a command means the search is over.
struct EntryLook {
  // The entry hides the id or can't start a program: look no further for this id.
  bool final = false;
  std::optional<std::vector<std::string>> command;
};

EntryLook lookAtEntry(const fs::path& file, const std::vector<fs::path>& path) {
  std::error_code error;
  if (!fs::exists(file, error)) return {};
  // The file exists, so it shadows the same id in later folders: from here on each return is
  // final, even when the entry can't be read or used.
  EntryLook look{.final = true, .command = std::nullopt};
  const std::optional<std::string> text = readWholeFileText(file, desktopEntryCap);
  if (!text) return look;
  const auto keys = desktopEntryKeys(*text);
  auto value = [&](const char* key) -> std::optional<std::string> {
    auto found = keys.find(key);
    return found == keys.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // A missing key is an empty optional, which equals no text: an entry without Type is refused,
  // while one without Hidden passes.
  if (value("Type") != "Application" || value("Hidden") == "true") return look;
  if (auto tryExec = value("TryExec"); tryExec && !resolveProgram(*tryExec, path)) return look;
  const std::optional<std::string> exec = value("Exec");
  // The value is already unescaped, so a line break written as \n in the entry is caught here too.
  if (!exec || Unicode::hasControlCharacters(*exec)) return look;
  std::optional<std::vector<std::string>> arguments = XdgHostBrowsers::execArguments(*exec);
  if (!arguments) return look;
  const std::optional<fs::path> program = resolveProgram(arguments->front(), path);
  if (!program) return look;
  // The resolved absolute path replaces the program's name, so starting it later doesn't depend on
  // PATH.
  arguments->front() = program->string();
  look.command = std::move(arguments);
  return look;
}

}  // namespace

// Built on first use, once even if several threads arrive together. The holder is made with a
// factory for NoHostBrowsers.
Shared<const HostBrowsers>& HostBrowsers::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const HostBrowsers>([] { return std::make_shared<const NoHostBrowsers>(); });
  return *holder;
}

std::shared_ptr<const HostBrowsers> HostBrowsers::shared() { return sharedHolder().get(); }

XdgHostBrowsers::Places XdgHostBrowsers::Places::fromEnvironment() {
  Places places;
  // The user's own folder comes first, so an entry there hides one of the same id in the system
  // folders.
  places.applications.push_back(UserFolders::shared()->dataHome() / "applications");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::vector<fs::path> dirs = absoluteFolders(dataDirs);
  // Used when the variable is unset, empty or holds no absolute folder.
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  for (const fs::path& dir : dirs) places.applications.push_back(dir / "applications");
  const char* path = std::getenv("PATH");
  // The default is for an unset PATH only; one that is set but empty gives no folders, and bare
  // names then resolve to nothing.
  places.path = absoluteFolders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  return places;
}

namespace {

// Where each browser is looked for: its desktop entries, then its programs on PATH.
struct BrowserNames {
  // Both lists are in order of search. The views point at string literals, which last as long as
  // the process.
  std::vector<std::string_view> desktopIDs;
  std::vector<std::string_view> programNames;
};

const BrowserNames& namesOf(ChinaSignInBrowser browser) {
  static const BrowserNames chrome{
      {"google-chrome.desktop", "google-chrome-stable.desktop", "com.google.Chrome.desktop"},
      {"google-chrome", "google-chrome-stable"}};
  static const BrowserNames chromium{
      {"chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop"},
      {"chromium", "chromium-browser"}};
  static const BrowserNames firefox{
      {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"},
      {"firefox", "firefox-esr"}};
  switch (browser) {
    case ChinaSignInBrowser::chrome:
      return chrome;
    case ChinaSignInBrowser::chromium:
      return chromium;
    case ChinaSignInBrowser::firefox:
      return firefox;
  }
  return firefox;
}

}  // namespace

const std::vector<std::string_view>& XdgHostBrowsers::desktopIDs(ChinaSignInBrowser browser) {
  return namesOf(browser).desktopIDs;
}

const std::vector<std::string_view>& XdgHostBrowsers::programNames(ChinaSignInBrowser browser) {
  return namesOf(browser).programNames;
}

// Splits an Exec value in one pass. inArgument records that an argument has begun, even if it is
// still empty, so "" counts as one; fieldCode marks the current one for dropping. For example,
// "/opt/a b/x" --new %U with the quotes as shown gives /opt/a b/x and --new.
std::optional<std::vector<std::string>> XdgHostBrowsers::execArguments(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  bool fieldCode = false;
  auto finish = [&] {
    // A field code drops the whole argument around it, so --url=%u disappears rather than leaving
    // "--url=" behind.
    if (inArgument && !fieldCode) arguments.push_back(current);
    current.clear();
    inArgument = false;
    fieldCode = false;
  };
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        // Within quotes a backslash escapes only the double quote, backquote, dollar sign and
        // backslash; before anything else it is an ordinary character.
        current += exec[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      finish();
      continue;
    }
    inArgument = true;
    if (c == '"') {
      quoted = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      // %% is a percent sign; every other field code stands for what the launcher would
      // fill in (files, addresses, icons), so its argument is left out.
      if (exec[++i] == '%') {
        current += '%';
      } else {
        fieldCode = true;
      }
    } else {
      // A percent sign that ends the text also lands here and is kept.
      current += c;
    }
  }
  // An unclosed quote makes the whole value unusable, since the end of the argument is unknown.
  if (quoted) return std::nullopt;
  finish();
  // A returned list thus has a non-empty first element, and lookAtEntry relies on that when it
  // calls front().
  if (arguments.empty() || arguments.front().empty()) return std::nullopt;
  return arguments;
}

std::optional<std::vector<std::string>> XdgHostBrowsers::command(ChinaSignInBrowser browser) const {
  // Taken once, so the entire search sees the same folders even if the environment changes.
  const Places places = places_ ? *places_ : Places::fromEnvironment();
  for (std::string_view id : desktopIDs(browser)) {
    for (const fs::path& folder : places.applications) {
      EntryLook look = lookAtEntry(folder / id, places.path);
      if (look.command) return look.command;
      // Leaves only the loop over folders; the browser's next id is still tried.
      if (look.final) break;
    }
  }
  // Reached when no desktop entry gave a command. The program is then started without arguments.
  for (std::string_view name : programNames(browser)) {
    if (auto program = resolveProgram(std::string(name), places.path)) {
      return std::vector<std::string>{program->string()};
    }
  }
  return std::nullopt;
}

namespace BattlenetChina {

std::optional<ChinaSignInBrowser> signInBrowser(const HostBrowsers& host) {
  // The order is the preference: the first browser whose command can be found is taken.
  for (ChinaSignInBrowser browser :
       {ChinaSignInBrowser::chrome, ChinaSignInBrowser::chromium, ChinaSignInBrowser::firefox}) {
    if (host.command(browser)) return browser;
  }
  return std::nullopt;
}

std::optional<ChinaSignInBrowser> signInBrowser() { return signInBrowser(*HostBrowsers::shared()); }

std::string windowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    // Without quotes an empty argument would vanish from the line, and one with a blank would be
    // read as two.
    const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
      if (c == '\\') {
        // Backslashes are held back until the next character shows whether they need doubling.
        ++backslashes;
        continue;
      }
      if (c == '"') {
        // Each waiting backslash is doubled and one more escapes the quote: a single backslash
        // before a quote comes out as three and then the quote.
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    // Before a closing quote the backslashes are doubled, so they stay backslashes.
    line.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) line += '"';
  }
  return line;
}

std::optional<std::string> browserCommand(ChinaSignInBrowser browser, const HostBrowsers& host) {
  const std::optional<std::vector<std::string>> command = host.command(browser);
  // An empty list would otherwise become an empty command line.
  if (!command || command->empty()) return std::nullopt;
  std::string line = windowsCommandLine(*command);
  // Tested on the finished line, so every argument counts and not just the program's path. Such a
  // line is refused whole, never altered.
  if (line.find(',') != std::string::npos || Unicode::hasControlCharacters(line))
    return std::nullopt;
  return line;
}

RegistryFile registryFile(const std::optional<ChinaSignInBrowser>& browser,
                          const HostBrowsers& host) {
  RegistryFile file;
  // The file also stays empty when browserCommand finds nothing or refuses the line, so a caller
  // can't tell these cases apart by the result.
  if (!browser) return file;
  // The host is asked again here, so a browser removed since it was chosen gives no value.
  if (auto command = browserCommand(*browser, host)) {
    file.set(std::string(browserKey), std::string(browsersValue),
             RegistryFile::Value::string(*command));
  }
  return file;
}

RegistryFile registryFile(const std::optional<ChinaSignInBrowser>& browser) {
  return registryFile(browser, *HostBrowsers::shared());
}

}  // namespace BattlenetChina

}  // namespace ombrel
