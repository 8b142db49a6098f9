/*
 * Brings one section of the game's settings file in a bottle to the requested display values. The
 * work is split between functions that compute text and numbers in memory and those that touch the
 * disk: apply locates the file, reads it whole, has the new text computed, and writes when it
 * differs from what was read. The order in apply matters, since the backup has to exist before the
 * game's file is replaced. The overload for a bottle supplies the users folder, the backup path
 * and the display's refresh rate.
 */
#include "graphics/overwatch_settings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/blanks.h"
#include "base/data_folders.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "base/whole_file.h"
#include "bottles/bottle.h"
#include "platform/atomic_write.h"
#include "platform/display_modes.h"

namespace ombrel::OverwatchSettings {

namespace fs = std::filesystem;

namespace {

// Rewritten lines take exactly this shape, and apply compares whole texts, so a line such as
// WindowMode="0" without the blanks counts as a change even though its value is the same.
std::string writtenLine(const std::string& key, const std::string& value) {
  return key + " = \"" + value + "\"";
}

// A new file: the write fails when one has appeared at the path in the meantime.
void writeNew(const FileHandle& folder, const std::string& name, std::string_view bytes) {
  AtomicWrite::writeAt(folder, name, bytes, {.existing = AtomicWrite::Existing::refuse});
}

// Far more than the game writes; a larger file is left alone as unreadable.
constexpr std::uint64_t maxSettingsBytes = 16 * 1024 * 1024;

// An entry that can't be examined counts as no folder, so it is passed over instead of raising an
// error.
bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

const std::vector<std::string>& systemUserFolders() {
  static const std::vector<std::string> names = {"public", "default", "default user", "all users"};
  return names;
}

fs::path backupFile(const Bottle& bottle) {
  return *DataFolders::path(DataFolder::settingsBackupBottle, bottle.id.rawValue()) /
         "Settings_v0.ini";
}

std::map<std::string, std::string> values(std::int64_t width, std::int64_t height,
                                          std::int64_t refresh) {
  return {{"FullScreenWidth", std::to_string(width)},
          {"FullScreenHeight", std::to_string(height)},
          {"WindowedWidth", std::to_string(width)},
          {"WindowedHeight", std::to_string(height)},
          {"WindowMode", "0"},
          {"FullscreenWindow", "0"},
          {"FullscreenWindowEnabled", "0"},
          {"WindowedFullscreen", "0"},
          {"DynamicRenderScale", "0"},
          {"UseCustomWorldScale", "1"},
          {"FullScreenRefresh", std::to_string(refresh)},
          {"WindowedPosX", "100"},
          {"WindowedPosY", "100"}};
}

// Splits at "\n" and leaves any "\r" on its line, so lines that aren't rewritten come back byte
// for byte when they are joined again. A text that ends in a newline yields a last empty line,
// which restores that newline.
Edit edit(std::string_view text, std::int64_t width, std::int64_t height, std::int64_t refresh) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // For comparison alone: the stored line keeps its carriage return and byte order mark. Without
  // dropping the mark, a section header on the very first line would not be recognised.
  const auto normal = [&](std::size_t index) {
    std::string_view line = lines[index];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (index == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    return trimmedOf(line);
  };
  std::optional<std::size_t> header;
  for (std::size_t i = 0; i < lines.size() && !header; ++i) {
    if (normal(i) == section) header = i;
  }
  if (!header) return {std::string(text), false};

  const std::map<std::string, std::string> wanted = values(width, height, refresh);
  // Ends up as the section's last line that isn't blank. Starting at the header makes an empty
  // section receive its entries directly below it.
  std::size_t last = *header;
  std::map<std::string, bool> seen;
  for (std::size_t i = *header + 1; i < lines.size() && !normal(i).starts_with("["); ++i) {
    const std::string_view line = normal(i);
    if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      const std::string key(trimmedOf(line.substr(0, equals)));
      if (auto value = wanted.find(key); value != wanted.end()) {
        seen[key] = true;
        // The line's own ending is kept, so a file with mixed line endings stays mixed. A key that
        // occurs twice is rewritten at both places.
        const bool carriageReturn = !lines[i].empty() && lines[i].back() == '\r';
        lines[i] = writtenLine(key, value->second) + (carriageReturn ? "\r" : "");
      }
    }
    // The assignment above may have replaced the characters that line views, so from there on its
    // length may be used but not its content.
    if (!line.empty()) last = i;
  }
  const std::string ending = text.find("\r\n") != std::string_view::npos ? "\r" : "";
  std::vector<std::string> inserted;
  // std::map orders the keys by their characters, upper case before lower case.
  for (const auto& [key, value] : wanted) {
    if (!seen.contains(key)) inserted.push_back(writtenLine(key, value) + ending);
  }
  // With the header at index 4, the last filled line at 7 and a blank one at 8, the missing keys
  // go in at 8 and the blank line still separates them from the next section.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), inserted.begin(),
               inserted.end());
  std::string result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) result += "\n";
    result += lines[i];
  }
  return {result, true};
}

// A users folder that can't be listed gives no names and so ends in nullopt, whereas failing to
// create the new file's folders throws.
std::optional<fs::path> settingsFile(const fs::path& usersFolder) {
  std::vector<std::string> names;
  std::error_code error;
  // by-path: Wine's tree inside a bottle
  for (fs::directory_iterator it(usersFolder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the same user win on each launch when several
  // have a settings file.
  std::sort(names.begin(), names.end());
  std::vector<fs::path> candidates;
  for (const std::string& name : names) {
    if (name.starts_with(".")) continue;
    const std::string lowered = Unicode::lowercased(name);
    const auto& system = systemUserFolders();
    if (std::find(system.begin(), system.end(), lowered) != system.end()) continue;
    if (isFolder(usersFolder / name)) candidates.push_back(usersFolder / name);
  }
  for (const fs::path& candidate : candidates) {
    const fs::path file = candidate / std::string(settingsPath);
    std::error_code existsError;
    if (fs::exists(file, existsError)) return file;
  }
  // With several users and no file it is unclear whose profile the game will use, and with none
  // there is nowhere to put one.
  if (candidates.size() != 1) return std::nullopt;
  const fs::path file = candidates.front() / std::string(settingsPath);
  fs::create_directories(file.parent_path());  // by-path: Wine's tree inside a bottle
  // The game's own file in Wine's tree of the bottle.
  // by-path: Wine's tree inside a bottle
  AtomicWrite::write(file, std::string(section) + "\n", {.existing = AtomicWrite::Existing::refuse});
  return file;
}

void apply(const fs::path& usersFolder, std::int64_t width, std::int64_t height,
           const fs::path& backup, std::int64_t refresh) {
  const std::optional<fs::path> file = settingsFile(usersFolder);
  if (!file) return;
  std::optional<std::string> bytes = readWholeFileText(*file, maxSettingsBytes);
  const std::string text = bytes.value_or(std::string());
  if (!bytes || !isValidUTF8(text)) {
    Log::info("launch", "overwatch.settings-unreadable");
    return;
  }
  const Edit edited = edit(text, width, height, refresh);
  if (!edited.hasSection) {
    Log::info("launch", "overwatch.settings-section-missing");
    return;
  }
  // Once the values are in place, a further launch at the same size and rate ends here, with
  // neither a backup nor a write.
  if (edited.text == text) return;
  // The backup's folder is the app's own: held, so a link in its place is refused rather than
  // followed, and the first backup is never written over.
  std::error_code error;
  const std::optional<FileHandle> backups =
      DataFolders::openPath(backup.parent_path(), OwnFile::Create::yes, error);
  // Throwing before the write below leaves the game's file as it was when its backup can't be
  // kept.
  if (!backups) throw fs::filesystem_error("Can’t keep the settings’ backup", backup, error);
  const std::string backupName = backup.filename().string();
  struct stat there {};
  // Not following links makes even a dangling link count as present. Any failure of the lookup
  // leads to writeNew, which refuses an existing file, so a wrong guess here can't replace the
  // first backup.
  if (::fstatat(backups->fd(), backupName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    writeNew(*backups, backupName, text);
  AtomicWrite::write(*file, edited.text);  // by-path: Wine's tree inside a bottle
  Log::info("launch", "overwatch.settings-written",
            {{"width", width}, {"height", height}, {"refresh", refresh}});
}

void apply(const Bottle& bottle, std::int64_t width, std::int64_t height) {
  apply(bottle.prefix() / "drive_c" / "users", width, height, backupFile(bottle), refreshRate());
}

std::int64_t bestRefresh(const std::vector<double>& rates) {
  std::optional<std::int64_t> best;
  for (double rate : rates) {
    // NaN would pass both range comparisons and reach the integer cast, hence the finite test. The
    // range applies before rounding: 29.97 is dropped although it would round to 30, while 59.94
    // and 119.88 become 60 and 120, giving 120.
    if (!std::isfinite(rate) || rate < 30 || rate > 500) continue;
    const auto rounded = static_cast<std::int64_t>(std::round(rate));
    best = std::max(best.value_or(rounded), rounded);
  }
  return best.value_or(defaultRefresh);
}

std::int64_t refreshRate(const DisplayModes& modes) { return bestRefresh(modes.refreshRates()); }

std::int64_t refreshRate() { return refreshRate(*DisplayModes::shared()); }

}  // namespace ombrel::OverwatchSettings
