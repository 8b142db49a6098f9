/*
 * Names save backups, lists them from disk, and reads and unpacks their zips. A backup is a zip in
 * its game's folder with a hidden JSON sidecar beside it; archives() pairs the two and decodes the
 * sidecar, so listing never opens a zip, while innerManifest() reads the manifest held inside the
 * zip itself. Unpacking is handed out through SaveZip::live() and throws one localized error when
 * an entry breaks a rule, whereas the manifest readers return nothing and the listing skips what
 * it can't read. The thread's locale is switched only while a zip is being read.
 */
#include "saves/save_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/brand.h"
#include "base/error.h"
#include "base/json_read.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "core/localizer.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"
#include "saves/save_files.h"

namespace ombrel {

namespace {

// Both directions of the conversion use this table, and the strings are what manifests store.
// Changing a string makes manifests that hold it undecodable, so archives() would leave those
// backups out. A new reason needs a row here, or rawValue() gives it an empty string that decoding
// refuses.
constexpr std::pair<SaveBackupReason, std::string_view> reasonNames[] = {
    {SaveBackupReason::manual, "manual"},
    {SaveBackupReason::removingGame, "removingGame"},
    {SaveBackupReason::removingOmbrel, "removingOmbrel"},
    {SaveBackupReason::engineChange, "engineChange"},
    {SaveBackupReason::windowsComponents, "windowsComponents"},
    {SaveBackupReason::beforeRestore, "beforeRestore"},
};

// Sidecars and manifests are small; anything bigger is not one of ours.
constexpr std::uint64_t manifestCap = 16 * 1024 * 1024;

OmbrelError archiveError() {
  return OmbrelError(localized("Couldn’t write or read the backup file."));
}

// Hidden names are kept, because the sidecars archives() looks for start with a dot. A folder that
// can't be opened gives the same empty list as an empty one.
std::vector<std::string> listNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());  // by-path: a folder the player chose
  if (dir == nullptr) return names;
  while (const dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  return names;
}

// A link is described as itself and not as its target, so callers that ask for a regular file turn
// links down, and callers that ask whether a name is taken see a dangling link too.
std::optional<struct stat> lstatOf(const std::filesystem::path& path) {
  struct stat facts {};
  if (lstat(path.c_str(), &facts) != 0) return std::nullopt;
  return facts;
}

using ArchiveReader = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

// A name must be relative and made of plain components. Folder entries end in a slash, so one is
// dropped first: "saves/slot1/" is checked as "saves" and "slot1".
bool plainEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.back() == '/') name.remove_suffix(1);
  while (!name.empty()) {
    const auto slash = name.find('/');
    const auto piece = name.substr(0, slash);
    // A backslash is a plain character of a Linux name; the archive marks its names as
    // made on Unix, so nothing reads it as a separator.
    if (!SaveFiles::isPlainComponent(piece)) return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return true;
}

// Names inside backups are UTF-8, and libarchive turns them into the thread's locale: under
// the C locale a name such as "Sauvegarde é.sav" would fail the whole restore.
class Utf8Names {
 public:
  // When the locale can't be made, utf8_ stays null and the thread keeps the locale it had; the
  // destructor tests the same value, so it only undoes a switch that happened. uselocale() affects
  // the calling thread alone, so an object must be destroyed on the thread that made it.
  Utf8Names() : utf8_(newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_ != static_cast<locale_t>(nullptr)) previous_ = uselocale(utf8_);
  }
  ~Utf8Names() {
    if (utf8_ == static_cast<locale_t>(nullptr)) return;
    // The earlier locale goes back first, since a locale still in use by a thread must not be
    // freed.
    uselocale(previous_);
    freelocale(utf8_);
  }
  // A copy would free the same locale twice.
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The pieces of an entry's name, already known to be plain.
std::vector<std::string> entryPieces(std::string_view name) {
  // The name must not be empty, as back() needs a character; plainEntryName() has already turned
  // empty names away.
  if (name.back() == '/') name.remove_suffix(1);
  std::vector<std::string> pieces;
  while (true) {
    const auto slash = name.find('/');
    pieces.emplace_back(name.substr(0, slash));
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return pieces;
}

// The folder `pieces` names below the held folder, each step opened from the one above it
// without following a link or entering another mount, and made when missing.
FileHandle folderBeneath(const FileHandle& top, const std::vector<std::string>& pieces,
                         std::size_t count) {
  // Works on a duplicate, so the caller's handle stays open while current is replaced at each
  // step. With a count of 0 the duplicate of top itself is returned, which is how a file at the
  // root of the archive gets its parent.
  FileHandle current(::fcntl(top.fd(), F_DUPFD_CLOEXEC, 0));
  if (!current) throw archiveError();
  for (std::size_t i = 0; i < count; ++i) {
    const char* piece = pieces[i].c_str();
    // EEXIST is accepted whatever holds the name, because the open that follows decides whether it
    // is a real folder.
    if (::mkdirat(current.fd(), piece, 0755) != 0 && errno != EEXIST) throw archiveError();
    std::error_code error;
    std::optional<FileHandle> next =
        OwnFile::openFolderAt(current, pieces[i], error, OwnFile::Mounts::refuse);
    if (!next) throw archiveError();
    current = std::move(*next);
  }
  return current;
}

// A fresh regular file at name in the folder; a file the archive named twice is replaced,
// anything else there (a link above all) refuses the archive.
FileHandle freshFile(const FileHandle& folder, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes the open fail on any existing name, so nothing already there is written through
    // or truncated. The first pass may remove an old regular file and the second then creates the
    // new one.
    FileHandle file(::openat(folder.fd(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file) return file;
    struct stat facts {};
    // errno is read before fstatat() can overwrite it. Only a regular file is unlinked.
    if (errno != EEXIST || ::fstatat(folder.fd(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(facts.st_mode) || ::unlinkat(folder.fd(), name.c_str(), 0) != 0) {
      break;
    }
  }
  throw archiveError();
}

struct timespec entryTime(struct archive_entry* entry) {
  // Without a time in the entry, UTIME_OMIT tells futimens() to leave the file's own time alone
  // instead of setting it to 1970.
  struct timespec when {};
  if (archive_entry_mtime_is_set(entry)) {
    when.tv_sec = static_cast<time_t>(archive_entry_mtime(entry));
    when.tv_nsec = archive_entry_mtime_nsec(entry);
  } else {
    when.tv_nsec = UTIME_OMIT;
  }
  return when;
}

// libarchive reads the entries; each is written here below the held folder, every step
// opened from the one above it and never through a link, so a folder on the way swapped for
// a link meanwhile is refused instead of followed. No owners, modes, attributes or ACLs come
// from the archive.
void unpackArchive(const std::filesystem::path& archivePath, const FileHandle& folder,
                   const SaveUnpackLimits& limits) {
  const std::int64_t limit = limits.total;
  // Must outlive every use of the reader, since names are converted as the headers are read;
  // declared first, it is also destroyed last.
  const Utf8Names names;
  ArchiveReader in(archive_read_new(), archive_read_free);
  if (!in || !folder) throw archiveError();
  archive_read_support_format_zip(in.get());
  // O_NOFOLLOW refuses a link as the archive's last component, and O_NONBLOCK keeps the open from
  // hanging if the path is a pipe.
  const int fd = ::open(archivePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw archiveError();
  FileHandle file(fd);
  if (archive_read_open_fd(in.get(), file.fd(), 1 << 16) != ARCHIVE_OK) throw archiveError();
  std::int64_t written = 0;
  std::vector<char> buffer(1 << 20);
  // Folders get their times once everything inside them is written.
  std::vector<std::pair<std::vector<std::string>, struct timespec>> folderTimes;
  while (true) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) throw archiveError();
    // A name that can't be turned into UTF-8 comes back null and becomes empty here, which
    // plainEntryName() refuses, so one such entry fails the whole unpacking.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const std::string name = utf8 != nullptr ? utf8 : "";
    const auto type = archive_entry_filetype(entry);
    // Hard links are tested by their target as well as by type, because an entry can carry a link
    // target while its type reads as a regular file.
    if (!plainEntryName(name) || (type != AE_IFREG && type != AE_IFDIR) ||
        archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
      throw archiveError();
    }
    // The smaller of the total and the member's own limit applies; without a member function only
    // the total counts.
    const std::int64_t cap = limits.member ? std::min(limit, limits.member(name)) : limit;
    // An early refusal from the declared size, before anything of the entry is created. With a
    // limit of 100 and 70 already written, a declared 40 is refused because only 30 remain.
    // Subtracting written avoids a sum that could overflow. An entry without a declared size goes
    // on to the count below.
    if (archive_entry_size_is_set(entry) &&
        (archive_entry_size(entry) > limit - written || archive_entry_size(entry) > cap)) {
      throw archiveError();
    }
    const std::vector<std::string> pieces = entryPieces(name);
    if (type == AE_IFDIR) {
      // Creates the folder even if no file ever lands in it, so empty folders survive the round
      // trip.
      folderBeneath(folder, pieces, pieces.size());
      folderTimes.emplace_back(pieces, entryTime(entry));
      continue;
    }
    // The parents are made here too, so an archive needs no folder entries: "a/b/c.sav" creates a
    // and b, then c.sav inside b.
    const FileHandle parent = folderBeneath(folder, pieces, pieces.size() - 1);
    const FileHandle out = freshFile(parent, pieces.back());
    std::int64_t inMember = 0;
    while (true) {
      const la_ssize_t got = archive_read_data(in.get(), buffer.data(), buffer.size());
      if (got < 0) throw archiveError();
      if (got == 0) break;
      // Counted as it comes, so an entry that lies about its size can't fill the disk.
      written += got;
      inMember += got;
      // Checked before the write, so no more than the limit ever reaches the disk. What was
      // unpacked earlier stays there when this throws; clearing it is up to the caller.
      if (written > limit || inMember > cap) throw archiveError();
      if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
        throw archiveError();
      }
    }
    // Set only after the last write, as each write would move the modification time to now.
    const struct timespec modified = entryTime(entry);
    const struct timespec times[2] = {modified, modified};
    if (::futimens(out.fd(), times) != 0) throw archiveError();
  }
  // Deepest first, so setting a folder's times isn't undone by writing inside it.
  for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) {
    // Opened again from the top, so folders don't need a descriptor each during the unpacking. The
    // folder exists by now, and a mkdirat() that ends in EEXIST changes no times.
    const FileHandle made = folderBeneath(folder, it->first, it->first.size());
    const struct timespec times[2] = {it->second, it->second};
    ::futimens(made.fd(), times);
  }
}

// Returns the whole file or nothing. Links, anything but a regular file, and sizes above
// manifestCap are refused before memory is set aside.
std::optional<std::string> readSmall(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileHandle file(fd);
  struct stat facts {};
  if (fstat(file.fd(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
      static_cast<std::uint64_t>(facts.st_size) > manifestCap) {
    return std::nullopt;
  }
  // Reads exactly the size seen by fstat(): a file that shrinks meanwhile ends early and gives
  // nothing, and bytes added meanwhile are not read.
  std::string text(static_cast<std::size_t>(facts.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(file.fd(), text.data() + done, text.size() - done);
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return text;
}

// Joins the pieces from index from onwards with a small arrow; a from at or past the end gives an
// empty string.
std::string joinedLabel(const std::vector<std::string>& pieces, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < pieces.size(); ++i) {
    if (!text.empty()) text += " \u203a ";
    text += pieces[i];
  }
  return text;
}

}  // namespace

std::string rawValue(SaveBackupReason reason) {
  for (const auto& [each, name] : reasonNames) {
    if (each == reason) return std::string(name);
  }
  return {};
}

// Unknown text gives nothing, which makes decoded() refuse the whole manifest.
std::optional<SaveBackupReason> saveBackupReasonFromRaw(std::string_view text) {
  for (const auto& [reason, name] : reasonNames) {
    if (name == text) return reason;
  }
  return std::nullopt;
}

const std::vector<SaveBackupReason>& allSaveBackupReasons() {
  // Built once from the table on first use, so it follows the table's order and the returned
  // reference stays valid.
  static const std::vector<SaveBackupReason> all = [] {
    std::vector<SaveBackupReason> reasons;
    for (const auto& [reason, name] : reasonNames) reasons.push_back(reason);
    return reasons;
  }();
  return all;
}

std::string label(SaveBackupReason reason) {
  switch (reason) {
    case SaveBackupReason::manual:
      return localized("Made by you");
    case SaveBackupReason::removingGame:
      return localized("Before the game was removed");
    case SaveBackupReason::removingOmbrel:
      return localized("Before %@ was removed", {}, {Brand::name});
    case SaveBackupReason::engineChange:
      return localized("Before an engine change");
    case SaveBackupReason::windowsComponents:
      return localized("Before Windows components were installed");
    case SaveBackupReason::beforeRestore:
      return localized("Before a restore");
  }
  return {};
}

// The two optional fields are written only when set, and decoded() reads an absent key back as
// unset. A key renamed here must be renamed there as well.
std::string SaveManifest::encoded() const {
  nlohmann::json locationsJSON = nlohmann::json::array();
  for (const auto& location : locations) locationsJSON.push_back(toJSON(location));
  nlohmann::json json = {{"format", format},
                         {"game", game.rawValue},
                         {"title", title},
                         {"bottle", bottle.rawValue()},
                         {"created", wholeSecondsText(created)},
                         {"reason", rawValue(reason)},
                         {"steamCloud", steamCloud},
                         {"locations", std::move(locationsJSON)},
                         {"fingerprint", fingerprint}};
  if (wholeEnvironment) json["wholeEnvironment"] = *wholeEnvironment;
  if (removedGame) json["removedGame"] = *removedGame;
  return json.dump(2) + "\n";
}

// All or nothing: a missing key makes at() throw, a wrong type makes get() throw, and the catch
// turns both into no manifest. The format number is only read here; archives() is where a higher
// one than currentFormat is refused.
std::optional<SaveManifest> SaveManifest::decoded(std::string_view text) {
  try {
    const auto json = JSONRead::parse(text);
    if (!json.is_object()) return std::nullopt;
    const auto& formatValue = json.at("format");
    // Asked explicitly because get<int>() would quietly convert a fraction such as 1.5 to 1.
    if (!formatValue.is_number_integer()) return std::nullopt;
    const auto bottle = BottleID::fromRaw(json.at("bottle").get<std::string>());
    const auto created = dateFromWholeSecondsText(json.at("created").get<std::string>());
    const auto reason = saveBackupReasonFromRaw(json.at("reason").get<std::string>());
    if (!bottle || !created || !reason) return std::nullopt;
    SaveManifest manifest{.format = formatValue.get<int>(),
                          .game = GameID{json.at("game").get<std::string>()},
                          .title = json.at("title").get<std::string>(),
                          .bottle = *bottle,
                          .created = *created,
                          .reason = *reason,
                          .steamCloud = json.at("steamCloud").get<bool>(),
                          .fingerprint = json.at("fingerprint").get<std::string>()};
    const auto& locations = json.at("locations");
    if (!locations.is_array()) return std::nullopt;
    for (const auto& location : locations) {
      manifest.locations.push_back(saveLocationFromJSON(location));
    }
    // The key may be absent, but if present it must be a boolean; a null or a string throws and
    // refuses the manifest.
    if (const auto found = json.find("wholeEnvironment"); found != json.end()) {
      manifest.wholeEnvironment = found->get<bool>();
    }
    if (const auto found = json.find("removedGame"); found != json.end()) {
      manifest.removedGame = found->get<std::string>();
    }
    return manifest;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<SaveManifest> SaveArchiveFormat::innerManifest(const std::filesystem::path& archive) {
  const Utf8Names names;
  ArchiveReader in(archive_read_new(), archive_read_free);
  if (!in) return std::nullopt;
  // The central directory says where the manifest is, so nothing else is read.
  archive_read_support_format_zip_seekable(in.get());
  FileHandle file(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file || archive_read_open_fd(in.get(), file.fd(), 1 << 16) != ARCHIVE_OK) {
    return std::nullopt;
  }
  while (true) {
    struct archive_entry* entry = nullptr;
    // The end of the archive lands here too, so a zip without a manifest gives the same empty
    // result as a damaged one.
    if (archive_read_next_header(in.get(), &entry) != ARCHIVE_OK) return std::nullopt;
    const char* utf8 = archive_entry_pathname_utf8(entry);
    // Entries whose names can't be converted are passed over, unlike in unpackArchive(), since
    // only the manifest matters here.
    if (utf8 == nullptr || std::string_view(utf8) != SaveManifest::fileName) continue;
    if (archive_entry_filetype(entry) != AE_IFREG) return std::nullopt;
    std::string text;
    std::vector<char> buffer(1 << 16);
    while (true) {
      const la_ssize_t got = archive_read_data(in.get(), buffer.data(), buffer.size());
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      // Counted on the unpacked bytes, so a small compressed entry can't grow past the cap in
      // memory.
      if (text.size() + static_cast<std::size_t>(got) > manifestCap) return std::nullopt;
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return SaveManifest::decoded(text);
  }
}

std::filesystem::path SaveArchive::sidecar(const std::filesystem::path& archive) {
  // "2024-03-05 14.07.09.zip" gets ".2024-03-05 14.07.09.zip.json" in the same folder. archives()
  // undoes this naming, so the two must change together.
  return archive.parent_path() / ("." + archive.filename().string() + ".json");
}

SaveZip SaveZip::live() { return SaveZip{.pack = SaveZipFormat::pack, .unpack = unpackArchive}; }

// Turns a title into one visible folder name: separators, control characters and white space
// become single spaces, so "Half/Life: Two" becomes "Half Life Two". The result depends only on
// the title, or on the game's key when nothing of the title is left, so two games with the same
// title get the same name.
std::string SaveBackup::folderName(const SaveTarget& target) {
  std::string replaced;
  for (const char32_t c : Unicode::scalars(target.title)) {
    const auto type = u_charType(static_cast<UChar32>(c));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || c == U'/' || c == U':' ||
        c == U'\\') {
      replaced += ' ';
      continue;
    }
    icu::UnicodeString one(static_cast<UChar32>(c));
    std::string utf8;
    one.toUTF8String(utf8);
    replaced += u_isUWhiteSpace(static_cast<UChar32>(c)) ? std::string(" ") : utf8;
  }
  std::string collapsed;
  bool space = false;
  for (const char c : replaced) {
    if (c == ' ') {
      space = true;
      continue;
    }
    // A space is added only when another character follows, so leading and trailing ones vanish.
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += c;
  }
  // Dots are taken off the front, and so is a space they leave there, so no name is hidden
  // and a title of dots and slashes falls back to the key.
  while (!collapsed.empty() && (collapsed.front() == '.' || collapsed.front() == ' ')) {
    collapsed.erase(collapsed.begin());
  }
  // Cuts at 60 whole graphemes, so an accent or a joined emoji isn't split from its base. The cut
  // can end on a space, hence the trim.
  auto pieces = Unicode::graphemes(collapsed);
  if (pieces.size() > 60) {
    pieces.resize(60);
    std::string cut;
    for (const auto& piece : pieces) cut += piece;
    collapsed = Unicode::trimmedHorizontal(cut);
  }
  if (collapsed.empty()) {
    collapsed = SaveNames::key(target.game.rawValue).substr(0, 40);
  }
  return collapsed;
}

std::string SaveBackup::archiveName(const Date& created, const std::filesystem::path& gameFolder) {
  // Rounded down, since a plain cast would move times before 1970 up to the next second.
  const auto seconds = static_cast<std::time_t>(std::floor(created.unixSeconds()));
  std::tm fields{};
  localtime_r(&seconds, &fields);
  const std::string base =
      fmt::format("{:04d}-{:02d}-{:02d} {:02d}.{:02d}.{:02d}", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  // A zip still being written under its partial name counts as taken too. If "2024-03-05 14.07.09"
  // is in use, the next stem is "2024-03-05 14.07.09 2". Local time can repeat an hour when clocks
  // go back, and the number covers that as well.
  const auto taken = [&](const std::string& stem) {
    return lstatOf(gameFolder / (stem + ".zip")) || lstatOf(gameFolder / ("." + stem + ".zip.partial"));
  };
  if (!taken(base)) return base;
  for (int number = 2;; ++number) {
    const std::string stem = base + " " + std::to_string(number);
    if (!taken(stem)) return stem;
  }
}

std::vector<SaveArchive> SaveBackup::archives(const std::filesystem::path& folder) {
  std::vector<SaveArchive> found;
  for (const auto& game : SaveFiles::subfolders(folder, std::nullopt)) {
    const auto gameFolder = folder / game;
    for (const auto& name : listNames(gameFolder)) {
      // ".zip.json" alone is 9 characters, so a longer name is needed for any stem to remain.
      if (name.size() <= 9 || !name.starts_with('.') || !name.ends_with(".zip.json")) continue;
      // Drops the leading dot and the 5 characters of ".json": ".a.zip.json" has 11 characters,
      // and the 5 taken from index 1 are "a.zip".
      const std::string archiveName = name.substr(1, name.size() - 6);
      const auto archivePath = gameFolder / archiveName;
      const auto facts = lstatOf(archivePath);
      // A sidecar whose zip is gone or isn't a regular file is not listed.
      if (!facts || !S_ISREG(facts->st_mode)) continue;
      const auto text = readSmall(gameFolder / name);
      if (!text) continue;
      const auto manifest = SaveManifest::decoded(*text);
      if (!manifest || manifest->format > SaveManifest::currentFormat) continue;
      found.push_back(SaveArchive{.url = archivePath,
                                  .manifest = *manifest,
                                  .bytes = static_cast<std::int64_t>(facts->st_size)});
    }
  }
  // Newest first. Equal times fall back to the path, so the order doesn't depend on how the folder
  // happens to be read.
  std::sort(found.begin(), found.end(), [](const SaveArchive& a, const SaveArchive& b) {
    if (a.manifest.created != b.manifest.created) return a.manifest.created > b.manifest.created;
    return a.url.string() > b.url.string();
  });
  return found;
}

void SaveBackup::removeStaleStaging(const std::filesystem::path& folder, const Date& now) {
  const auto old = [&](const OwnFile::FolderEntry& entry) {
    // The age counts from the last modification. An entry dated in the future has a negative age
    // and is kept.
    const auto seconds = static_cast<double>(entry.modifiedNanoseconds / 1'000'000'000);
    return now.unixSeconds() - seconds > staleAge;
  };
  // Through the backups folder held: a staging tree is removed without leaving its mount (a
  // folder bound inside stays whole), and a link put in a game folder's place leads nowhere.
  std::error_code ignored;
  const std::optional<FileHandle> held = Paths::heldFolder(folder, OwnFile::Create::no, ignored);
  // A backups folder that can't be opened means nothing to clear, and it isn't created for the
  // purpose.
  if (!held) return;
  for (const OwnFile::FolderEntry& entry : OwnFile::entries(*held)) {
    if (entry.name.starts_with(".staging-") && old(entry))
      OwnFile::removeAt(*held, entry.name, ignored);
  }
  for (const auto& game : SaveFiles::subfolders(folder, std::nullopt)) {
    const std::optional<FileHandle> games =
        OwnFile::openFolderWithin(*held, game, OwnFile::Create::no, ignored);
    if (!games) continue;
    for (const OwnFile::FolderEntry& entry : OwnFile::entries(*games)) {
      // Only regular files go here, and only once old, so a backup being written now keeps its
      // partial file.
      if (entry.name.starts_with('.') && entry.name.ends_with(".zip.partial") &&
          entry.kind == OwnFile::FolderEntry::Kind::file && old(entry))
        OwnFile::removeAt(*games, entry.name, ignored);
    }
  }
}

// A game counts as recently restored by either of two signs: a backup made before a restore, or
// the marker file in its folder, each younger than restoreWindow. Only games with at least one
// archive in the list are looked at.
std::set<std::string> SaveBackup::recentlyRestored(const std::vector<SaveArchive>& archives,
                                                   const Date& now) {
  std::set<std::string> games;
  for (const auto& archive : archives) {
    bool recent = archive.manifest.reason == SaveBackupReason::beforeRestore &&
                  now.secondsSince(archive.manifest.created) < restoreWindow;
    if (!recent) {
      // The marker's modification time is what counts; its content is never read.
      if (const auto facts = lstatOf(archive.url.parent_path() / std::string(lastRestoreMarker))) {
        const double marked = static_cast<double>(facts->st_mtim.tv_sec) +
                              static_cast<double>(facts->st_mtim.tv_nsec) / 1e9;
        recent = now.unixSeconds() - marked < restoreWindow;
      }
    }
    if (recent) games.insert(archive.manifest.game.rawValue);
  }
  return games;
}

std::string label(const SaveLocation& location) {
  if (location.kind == SaveLocation::Kind::registry) return localized("Windows registry");
  std::vector<std::string> pieces;
  std::string_view rest = location.relativePath;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto piece = rest.substr(0, slash);
    if (!piece.empty()) pieces.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // The user's name is left out: "users/sam/Documents/Game" shows as "Documents › Game", and
  // "users/Public/Documents/Game" as "Public Documents › Game". At least three pieces are needed,
  // or nothing would remain to show.
  if (pieces.size() >= 3 && Unicode::lowercased(pieces[0]) == "users") {
    if (Unicode::lowercased(pieces[1]) == "public") {
      return localized("Public ") + joinedLabel(pieces, 2);
    }
    return joinedLabel(pieces, 2);
  }
  // Outside the user folders, the text starts at the first folder called steam in any case, so
  // "Games/Steam/userdata" shows as "Steam › userdata". Without one, the whole path is shown.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (Unicode::lowercased(pieces[i]) == "steam") return joinedLabel(pieces, i);
  }
  return joinedLabel(pieces, 0);
}

}  // namespace ombrel
