/*
 * Collects logs for a player report, masks them and packs them. package reads the end of each
 * source through maskedTail, where scrubbing comes first, then machine ids, general ids and hidden
 * characters, and last the cut to the limit. zip shortens texts until the archive fits and returns
 * them as shortened, so a preview that write makes from them matches the archive. The caller
 * passes in the Redaction and the machine ids, which Machine can supply, so the files of one
 * package are masked alike.
 */
#include "model/report_logs.h"

#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "base/brand.h"
#include "base/own_folders.h"
#include "base/regex.h"
#include "base/report_zip.h"
#include "launch/timeline.h"
#include "model/diagnostics_export.h"
#include "platform/atomic_write.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel::ReportLogs {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A name that stays inside the folder: relative, with no "." or ".." parts.
bool isContainedName(const std::string& name) {
  // Whole path parts are compared, so "a..b" passes while "a/../b" is refused; a trailing slash
  // leaves an empty last part and is refused too.
  if (name.empty()) return false;
  const fs::path path(name);
  if (path.is_absolute()) return false;
  for (const fs::path& part : path)
    if (part == "." || part == ".." || part.empty()) return false;
  return true;
}

}  // namespace

namespace {

// A file that can't be read and one whose first line is blank give the same result, no id;
// machineIDs then goes on without it.
std::optional<std::string> firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  line = trimmed(line);
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

std::vector<std::string> machineIDs(const fs::path& machineIDFile, const HostNames& host,
                                    const fs::path& firmwareFolder) {
  std::vector<std::string> ids;
  for (const fs::path& file :
       {firmwareFolder / "product_serial", firmwareFolder / "product_uuid", machineIDFile})
    if (std::optional<std::string> id = firstLine(file)) ids.push_back(std::move(*id));
  if (auto name = host.hostName()) {
    std::string text = trimmed(*name);
    if (!text.empty()) ids.push_back(text);
  }
  return ids;
}

Redaction Machine::redaction() const {
  return host ? Redaction::from(*host) : Redaction::current();
}

std::vector<std::string> Machine::ids() const {
  // When host is empty, the names from live() are a temporary that lasts until the call returns;
  // the result holds its own strings.
  return machineIDs(machineIDFile, host ? *host : HostNames::live(), firmwareFolder);
}

const std::vector<std::string_view>& magicPrefixes() {
  // Two literals are split after the escape, since a hex escape takes every hex digit that
  // follows: joined, the E of "ELF" would be read as part of it.
  static const std::vector<std::string_view> prefixes = {
      std::string_view("PK\x03\x04", 4),     std::string_view("\x1F\x8B", 2),
      std::string_view("7z\xBC\xAF", 4),     std::string_view("\xFD" "7zXZ", 5),
      std::string_view("BZh", 3),            std::string_view("Rar!", 4),
      std::string_view("MZ", 2),             std::string_view("\x7F" "ELF", 4),
      std::string_view("\xFE\xED\xFA\xCE", 4), std::string_view("\xFE\xED\xFA\xCF", 4),
      std::string_view("\xCE\xFA\xED\xFE", 4), std::string_view("\xCF\xFA\xED\xFE", 4),
      std::string_view("\xCA\xFE\xBA\xBE", 4), std::string_view("%PDF", 4)};
  return prefixes;
}

namespace {

bool isHexDigits(std::string_view text) {
  // unsigned char, because isxdigit is undefined for negative values, which bytes from 0x80 on can
  // be as plain char.
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::size_t scalarCount(std::string_view text) {
  // Counts characters by leaving out UTF-8 continuation bytes, 10xxxxxx in binary: "né" is three
  // bytes and two characters.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Each identifier of 8 or more characters, wherever it stands and in any letter case; a
// 32-digit one (the systemd machine id) also in the 8-4-4-4-12 form its UUID is written in
// and as four groups of 8 digits with spaces between them.
std::string maskingMachineIDs(std::string masked, const std::vector<std::string>& machineIDs) {
  // Patterns, with the length of the text each matches at the least.
  std::vector<std::pair<std::string, std::size_t>> forms;
  for (const std::string& id : machineIDs) {
    // Characters, not bytes. A shorter id, say a four-letter computer name, could also match
    // inside ordinary words.
    if (scalarCount(id) < 8) continue;
    forms.emplace_back(Regex::escape(id), id.size());
    // 32 hex digits give three forms: as they stand (32), with hyphens (36) and in spaced groups,
    // at least 32 digits and 3 separators (35). Sorted by length they are tried as 36, 35, 32.
    if (id.size() == 32 && isHexDigits(id)) {
      const std::string uuid = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) +
                               "-" + id.substr(16, 4) + "-" + id.substr(20);
      forms.emplace_back(Regex::escape(uuid), uuid.size());
      // Goes in unescaped: the separators must stay a pattern, and hex digits mean nothing special
      // in one.
      std::string spaced;
      for (std::size_t group = 0; group < 32; group += 8)
        spaced += (group == 0 ? "" : "[ \t]+") + id.substr(group, 8);
      forms.emplace_back(spaced, 35);
    }
  }
  // Longer first, so an id that contains another is masked whole.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [pattern, length] : forms) {
    const Regex regex(pattern, RegexCase::insensitive);
    if (regex.contains(masked)) masked = regex.replaceAll(masked, machineMask);
  }
  return masked;
}

// The steps after the scrub, on a text already scrubbed.
std::string maskedAfterScrub(std::string text, const std::vector<std::string>& machineIDs) {
  text = maskingMachineIDs(std::move(text), machineIDs);
  text = Redaction::maskingIDs(text);
  return Redaction::withoutHidden(text);
}

}  // namespace

std::string mask(std::string_view text, const Redaction& redaction,
                 const std::vector<std::string>& machineIDs) {
  return maskedAfterScrub(redaction.scrub(text), machineIDs);
}

std::string tail(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  if (bytes == 0) return {};
  // The cut may fall inside a line, so the text starts after the next line break: the last 7 bytes
  // of "one\ntwo\nthree" begin at the o of two, and "three" is returned. With no break before the
  // last byte the cut stays and just moves past continuation bytes.
  std::size_t start = text.size() - bytes;
  if (const std::size_t line = text.find('\n', start);
      line != std::string_view::npos && line + 1 < text.size())
    start = line + 1;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  // The way through UnicodeString replaces invalid UTF-8 by U+FFFD, so the result is valid text.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + start,
                                                static_cast<int32_t>(text.size() - start)))
      .toUTF8String(out);
  return out;
}

std::string finished(std::string_view text) {
  // Hidden characters are removed before the test, as one in front could keep a prefix from being
  // seen. The added line break makes the text start unlike any of the prefixes.
  std::string out = Redaction::withoutHidden(text);
  for (std::string_view prefix : magicPrefixes())
    if (out.starts_with(prefix)) return "\n" + out;
  return out;
}

std::string fileSafe(std::string_view name) {
  std::string safe;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  // U8_NEXT_OR_FFFD moves i past a whole character, so "é" becomes one hyphen and not two.
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    safe += kept ? static_cast<char>(c) : '-';
  }
  return safe;
}

std::string safeName(std::string_view name, std::string_view fallback) {
  // Replacing a pair can leave a new one, so the search starts over each time: "a...log" becomes
  // "a..log" and then "a.log".
  std::string safe = fileSafe(name);
  for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find(".."))
    safe.replace(at, 2, ".");
  // A name that is too long or has another ending is not trimmed to fit; the fallback takes its
  // place.
  const bool fits = !safe.empty() && safe.size() <= 84 &&
                    std::isalnum(static_cast<unsigned char>(safe.front())) &&
                    (safe.ends_with(".log") || safe.ends_with(".txt") || safe.ends_with(".json"));
  return fits ? safe : std::string(fallback);
}

std::string about(const std::vector<std::string>& names, std::string_view version) {
  std::string text = std::string("Logs sent with a player report from ") + Brand::name + " " +
                     std::string(version) + ", with the player’s permission.\n";
  text +=
      "Masked on the player’s computer before sending: no paths with user names, no user, "
      "computer or device names, e-mail addresses, account ids, keys, tokens, IP addresses, "
      "this computer’s serial number and hardware ids, UUIDs or long hex ids, and no control "
      "or invisible characters.\n\n";
  // Tells the kinds of file apart by name alone, so the names package gives, "app.log" and
  // "session-1.json" and so on, must stay in step with these tests.
  for (const std::string& name : names) {
    if (name == "app.log")
      text += std::string("app.log: the end of ") + Brand::name + "’s own log (at most " +
              std::to_string(appLogLimit / 1024) + " KB).\n";
    else if (name.starts_with("session-"))
      text += name + ": one of the game’s newest play timelines.\n";
    else
      text += name + ": the end of the game’s last session log (at most " +
              std::to_string(sessionLogLimit / 1'048'576) + " MB).\n";
  }
  return text;
}

// Gives nothing both when the file yields no text and when masking leaves none, so package lists
// no empty file.
std::optional<std::string> maskedTail(const fs::path& file, std::size_t limit,
                                      const Redaction& redaction,
                                      const std::vector<std::string>& machineIDs) {
  std::optional<std::string> text;
  if (Diagnostics::isStructuredLog(file.filename().string())) {
    // JSON escapes its slashes; the home folder and paths are found once they are plain.
    static const Redaction noRedaction{};
    text = noRedaction.scrubbedFile(file, limit);
    if (text) text = redaction.scrub(Diagnostics::unescapedSlashes(*text));
  } else {
    text = redaction.scrubbedFile(file, limit);
  }
  if (!text) return std::nullopt;
  // Cut after masking: a mask can be longer than what it replaces, and an id that this cut would
  // split is already masked.
  std::string masked = tail(maskedAfterScrub(std::move(*text), machineIDs), limit);
  if (masked.empty()) return std::nullopt;
  return finished(masked);
}

std::vector<fs::path> timelines(const GameID& game, const fs::path& folder, std::size_t limit) {
  std::vector<fs::path> files = Timeline::filesOf(game.rawValue, folder);
  // Turned round so that the resize cuts away what filesOf lists first.
  std::reverse(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  return files;
}

std::vector<File> package(const Sources& sources, const std::string& appVersion,
                          const Redaction& redaction, const std::vector<std::string>& ids) {
  std::vector<File> files;
  auto add = [&](std::string name, const fs::path& file, std::size_t limit) {
    if (std::optional<std::string> text = maskedTail(file, limit, redaction, ids))
      files.push_back({std::move(name), std::move(*text)});
  };
  add("app.log", sources.appLog, appLogLimit);
  if (sources.sessionLog)
    add(safeName(sources.sessionName, sessionLogFallback), *sources.sessionLog, sessionLogLimit);
  // Numbers follow the position in sources.timelines, so when the first gives no text,
  // session-2.json stands without a session-1.json.
  for (std::size_t i = 0; i < sources.timelines.size() && i < timelineLimit; ++i)
    add("session-" + std::to_string(i + 1) + ".json", sources.timelines[i], timelineByteLimit);
  if (files.empty()) return {};
  std::vector<std::string> names;
  for (const File& file : files) names.push_back(file.name);
  // Made last, since it describes just the files that yielded text, but placed first.
  files.insert(files.begin(), File{"about.txt", about(names, appVersion)});
  return files;
}

std::optional<Package> zip(std::vector<File> files) {
  if (files.empty()) return std::nullopt;
  // Builds at most 12 archives. Each one too big costs the longest text about half its size while
  // the rest keep theirs: texts of 8 MB and 1 MB become about 4 and 1, then 2 and 1. about.txt
  // counts like the others.
  for (int attempt = 1; attempt <= 12; ++attempt) {
    std::vector<ReportZip::Entry> entries;
    for (const File& file : files)
      entries.push_back({file.name, std::vector<std::uint8_t>(file.text.begin(), file.text.end())});
    std::vector<std::uint8_t> archive = ReportZip::archive(entries);
    if (archive.size() <= zipLimit)
      return Package{std::move(files), std::string(archive.begin(), archive.end())};
    // The first of the longest texts gives up its older half.
    auto longest = files.begin();
    for (auto file = files.begin(); file != files.end(); ++file)
      if (file->text.size() > longest->text.size()) longest = file;
    longest->text = finished(tail(longest->text, longest->text.size() / 2));
  }
  return std::nullopt;
}

fs::path write(const std::vector<File>& files, const fs::path& folder) {
  // All names are checked before the disk is touched, so a bad one leaves an earlier preview as it
  // was.
  for (const File& file : files)
    if (!isContainedName(file.name))
      throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                              "Log file name leaves the preview folder: " + file.name);
  // Every step is taken through folders held open, so a link on the way (or in the preview
  // folder's place) is removed or refused, never followed.
  std::error_code error;
  const std::optional<FileHandle> parent =
      Paths::ownFolder(folder.parent_path(), OwnFile::Create::yes, error);
  if (!parent) throw fs::filesystem_error("Couldn’t make the preview folder", folder, error);
  const std::string name = folder.filename().string();
  // What an earlier preview left goes first, since mkdirat fails on a name that exists; its
  // success also means the folder was newly made here.
  if (!OwnFile::removeAt(*parent, name, error))
    throw fs::filesystem_error("Couldn’t clear the preview folder", folder, error);
  if (::mkdirat(parent->fd(), name.c_str(), 0700) != 0)
    throw fs::filesystem_error("Couldn’t make the preview folder", folder,
                               std::error_code(errno, std::generic_category()));
  const std::optional<FileHandle> preview = OwnFile::openFolderAt(*parent, name, error);
  // The umask can only take bits away; make sure nothing was added either.
  if (!preview || !OwnFile::setMode(*preview, 0700, error))
    throw fs::filesystem_error("Couldn’t make the preview folder", folder, error);
  for (const File& file : files) {
    const fs::path relative = fs::path(file.name);
    // Starting from preview's handle, not from the path, keeps the files in the folder just opened
    // even if its name is moved meanwhile.
    std::optional<FileHandle> within =
        OwnFile::openFolderWithin(*preview, relative.parent_path(), OwnFile::Create::yes, error);
    if (!within || !OwnFile::setMode(*within, 0700, error))
      throw fs::filesystem_error("Couldn’t make the preview folder", folder / relative, error);
    AtomicWrite::writeAt(*within, relative.filename().string(), file.text,
                         {.access = AtomicWrite::Access::ownerOnly});
  }
  return folder;
}

}  // namespace ombrel::ReportLogs
