/*
 * Matches a library entry to one uninstaller of its bottle. findUninstaller has the engine list
 * the installed programs into a temporary file, parses that into keys and names, and gets install
 * locations under the same keys from the reader that was set or, without one, from the registry
 * text. pickUninstaller then compares install folders first and titles only when no folder
 * matched. The reader is the one piece of state shared between calls, so it is touched only under
 * readerLock.
 */
#include "library/uninstaller_lookup.h"

#include <fcntl.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <mutex>

#include "base/data_folders.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/read_at.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "bottles/bottle_services.h"
#include "bottles/wine_registry_text.h"
#include "core/paths.h"
#include "core/windows_paths.h"
#include "engine/engine_programs.h"
#include "library/removal_guards.h"
#include "platform/own_file.h"
#include "platform/process.h"

namespace ombrel::Removal {

namespace {

// Guards reader.
std::mutex readerLock;
// Built on the first call, so a setter that runs during static initialisation still finds it. The
// reference itself is unguarded: hold readerLock for as long as it is used.
UninstallLocationReader& reader() {
  static UninstallLocationReader value;
  return value;
}

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Lines split at every line-break character, empty ones dropped.
std::vector<std::string> lines(std::string_view text) {
  // Goes by whole UTF-8 sequences, because breaks such as U+2028 take several bytes and a search
  // byte by byte would miss them. The minimum step of 1 keeps the loop moving past bytes that form
  // no sequence.
  std::vector<std::string> result;
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t bad = 0;
    const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(text.substr(i), bad));
    const std::string_view piece = text.substr(i, length);
    const auto scalars = Unicode::scalars(piece);
    if (scalars.size() == 1 && isLineBreak(scalars[0])) {
      // The "\n" of a "\r\n" pair finds `current` empty, so the pair ends one line and adds no
      // empty one. clear() follows the move because a moved-from string has no guaranteed content.
      if (!current.empty()) result.push_back(std::move(current));
      current.clear();
    } else {
      current.append(piece);
    }
    i += length;
  }
  if (!current.empty()) result.push_back(std::move(current));
  return result;
}

// Trims tabs and the Unicode space separators at both ends.
std::string trimBlanks(std::string_view text) {
  // `begin` stays at the first character that isn't blank and `end` moves past each later one, so
  // inner blanks survive: " a b " gives begin 1, end 4 and the text "a b". Text of blanks alone
  // gives an empty string.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t bad = 0;
    const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(text.substr(i), bad));
    const auto scalars = Unicode::scalars(text.substr(i, length));
    const bool blank =
        scalars.size() == 1 &&
        (scalars[0] == U'\t' || u_charType(static_cast<UChar32>(scalars[0])) == U_SPACE_SEPARATOR);
    if (!blank) {
      if (!seen) begin = i;
      seen = true;
      end = i + length;
    }
    i += length;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

// The listing as written, at most 4 MiB of it; empty when it can't be read.
std::string readListing(int fd) {
  constexpr std::size_t kLimit = 4 << 20;
  return readAt(fd, 0, kLimit).value_or(std::string());
}

// The real path when it exists, else the standardised one; trailing "/" dropped.
std::string exactPath(const std::filesystem::path& url) {
  // Resolves symbolic links, so two routes to one folder compare equal. The error_code form
  // matters: a registered folder may be long gone, and that must not throw. The root "/" keeps its
  // slash.
  std::error_code error;
  auto real = std::filesystem::canonical(url, error);
  std::string text = (error ? url.lexically_normal() : real).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

void setUninstallLocationReader(UninstallLocationReader value) {
  // Replaces the reader for every later lookup; an empty function sends uninstallLocations back to
  // the registry text.
  std::scoped_lock lock(readerLock);
  reader() = std::move(value);
}

UninstallLocations registryUninstallLocations(const Bottle& bottle) {
  UninstallLocations locations;
  // 32-bit programs on 64-bit Windows register under Wow6432Node, so both branches are read. A key
  // name found in both keeps the location read last.
  const std::vector<std::string> parents{
      R"(Software\Microsoft\Windows\CurrentVersion\Uninstall)",
      R"(Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"};
  for (const auto& key :
       WineRegistryText::keys(parents, bottle.prefix(), WineRegistryText::systemFile)) {
    // A location written with a type prefix is no plain install folder.
    if (key.typed.contains("installlocation")) continue;
    const auto found = key.values.find("installlocation");
    if (found != key.values.end() && !found->second.empty()) locations[key.name()] = found->second;
  }
  return locations;
}

UninstallLocations uninstallLocations(const Bottle& bottle) {
  UninstallLocationReader current;
  {
    // Copies the reader and calls it after the lock is released, so a slow one doesn't hold up the
    // setter and one that sets a reader itself doesn't deadlock.
    std::scoped_lock lock(readerLock);
    current = reader();
  }
  if (!current) return registryUninstallLocations(bottle);
  try {
    return current(bottle);
  } catch (const std::exception&) {
    // Without locations pickUninstaller goes straight to comparing names, so a failing reader
    // costs precision but not the lookup.
    return {};
  }
}

std::vector<Uninstaller> parseUninstallerList(std::string_view text) {
  std::vector<Uninstaller> result;
  for (const auto& line : lines(text)) {
    // Splits at the first "|||" only, so a later one stays in the name: "{A} ||| Foo" gives key
    // "{A}" and name "Foo". Skipping lines without it also drops the error output, which goes to
    // the same file.
    const auto separator = line.find("|||");
    if (separator == std::string::npos) continue;
    std::string key = trimBlanks(std::string_view(line).substr(0, separator));
    if (key.empty()) continue;
    result.push_back({std::move(key), trimBlanks(std::string_view(line).substr(separator + 3))});
  }
  return result;
}

std::vector<Uninstaller> listUninstallers(const Bottle& bottle, const std::filesystem::path& engine,
                                          const Bottle::Environment& environment,
                                          std::stop_token stop, std::chrono::milliseconds limit,
                                          Clock& clock) {
  // The listing goes to a new file in tmp, made and removed through the held folder.
  std::error_code error;
  const std::optional<FileHandle> folder =
      DataFolders::open(DataFolder::tmp, OwnFile::Create::yes, error);
  // The random part keeps lookups that run at once from writing to the same file.
  const std::string name = "uninstallers-" + UUID::random().lowercasedText() + ".txt";
  const std::optional<FileHandle> listing =
      folder ? OwnFile::openAt(*folder, name,
                               {.access = OwnFile::Access::readWrite, .create = true}, error)
             : std::nullopt;
  if (!listing) throw OmbrelError("Couldn’t look for " + bottle.displayName() + "’s uninstallers.");
  const int fd = listing->fd();
  const auto cleanUp = [&] {
    std::error_code ignored;
    OwnFile::removeAt(*folder, name, ignored);
  };
  std::optional<Process> process;
  try {
    process.emplace(Process::start({.executable = EnginePrograms::wine(engine),
                                    .arguments = {"uninstaller", "--list"},
                                    .environment = environment,
                                    .directory = Paths::dataRoot(),
                                    .standardOutput = fd,
                                    .standardError = fd}));
  } catch (...) {
    cleanUp();
    throw;
  }
  const auto deadline = clock.now() + limit;
  while (true) {
    // Checked before the stop and the deadline, so a program that has already ended still gets its
    // listing read. Its exit status isn't looked at.
    if (!process->isRunning()) {
      std::string text = readListing(fd);
      cleanUp();
      return parseUninstallerList(lossyUTF8(text));
    }
    if (!stop.stop_requested() && clock.now() < deadline) {
      clock.sleep(std::chrono::milliseconds(100), stop);
      continue;
    }
    // Waits for the program to end before its output file is removed. A requested stop wins over
    // the time limit when both apply.
    process->terminate();
    process->wait();
    cleanUp();
    if (stop.stop_requested()) throw CancellationError();
    throw OmbrelError::tookTooLong("Looking for the uninstaller");
  }
}

std::string normalizedName(std::string_view text) {
  std::string result;
  std::string word;
  // Ends the current word. An empty word adds nothing, so a run of punctuation leaves a single
  // space: "Half-Life: 2" becomes "half life 2".
  const auto flush = [&] {
    if (word.empty()) return;
    if (!result.empty()) result += ' ';
    result += word;
    word.clear();
  };
  const std::string lower = Unicode::lowercased(text);
  for (std::size_t i = 0; i < lower.size();) {
    std::size_t bad = 0;
    const std::size_t length =
        std::max<std::size_t>(1, utf8SequenceLength(std::string_view(lower).substr(i), bad));
    const std::string_view piece = std::string_view(lower).substr(i, length);
    const auto scalars = Unicode::scalars(piece);
    if (scalars.size() == 1 && u_isalnum(static_cast<UChar32>(scalars[0]))) {
      word.append(piece);
    } else {
      flush();
    }
    i += length;
  }
  flush();
  return result;
}

std::optional<Uninstaller> pickUninstaller(const LibraryEntry& entry,
                                           const std::vector<Uninstaller>& listed,
                                           const UninstallLocations& locations,
                                           const Bottle& bottle) {
  // Collects matches by folder in two strengths. A location that has no host path is skipped, as
  // is a listed program without a location.
  if (entry.installDir && !locations.empty()) {
    const auto folder = entry.installDir->url(entry.bottle, Paths::bottles());
    std::vector<Uninstaller> exact;
    std::vector<Uninstaller> folded;
    for (const auto& uninstaller : listed) {
      const auto found = locations.find(uninstaller.key);
      if (found == locations.end()) continue;
      const auto url = AddGame::hostURL(found->second, bottle.prefix() / "drive_c");
      if (!url) continue;
      if (exactPath(*url) == exactPath(folder)) exact.push_back(uninstaller);
      if (comparisonPath(*url) == comparisonPath(folder)) folded.push_back(uninstaller);
    }
    if (exact.size() == 1) return exact.front();
    // Two programs registered for the same folder end the search without an answer; titles aren't
    // tried, since they would only be a guess between them. The matches that ignore case count
    // only when there is no exact one.
    if (exact.size() > 1) return std::nullopt;
    if (folded.size() == 1) return folded.front();
    if (folded.size() > 1) return std::nullopt;
  }
  const std::string title = normalizedName(entry.title);
  std::optional<Uninstaller> match;
  for (const auto& uninstaller : listed) {
    if (normalizedName(uninstaller.name) != title) continue;
    // A second program with the same normalised name makes the match ambiguous, even if one came
    // first in the list.
    if (match) return std::nullopt;
    match = uninstaller;
  }
  return match;
}

std::optional<Uninstaller> findUninstaller(const LibraryEntry& entry, const Bottle& bottle,
                                           const std::filesystem::path& engine,
                                           const Preferences& preferences, std::stop_token stop) {
  return findUninstaller(entry, bottle, engine,
                         bottle.environment(engine, preferences, BottleServices::fromShared()),
                         stop);
}

std::optional<Uninstaller> findUninstaller(const LibraryEntry& entry, const Bottle& bottle,
                                           const std::filesystem::path& engine,
                                           const Bottle::Environment& environment,
                                           std::stop_token stop) {
  std::vector<Uninstaller> listed;
  try {
    listed = listUninstallers(bottle, engine, environment, stop);
  } catch (const std::exception&) {
    listed.clear();
  }
  // After a failed listing there is nothing to pick from, so the answer is none whatever the
  // locations say.
  return pickUninstaller(entry, listed, uninstallLocations(bottle), bottle);
}

bool looksLikeUninstaller(std::string_view fileName) {
  // Expects a bare file name, since the prefix tests look at its first characters. Case doesn't
  // matter: "Unins000.exe" and "Au_.exe" both match.
  const std::string name = Unicode::lowercased(fileName);
  return name.starts_with("unins") || name.find("uninstall") != std::string::npos ||
         name.starts_with("au_") || name == "msiexec.exe" ||
         (name.starts_with("_iu") && name.ends_with(".tmp"));
}

}  // namespace ombrel::Removal
