#include "model/report_logs.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "base/own_folders.h"
#include "launch/timeline.h"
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

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

struct ArchiveFree {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

std::optional<std::string> zipped(const std::vector<File>& files) {
  // Room for the texts and the zip's own records; a bigger archive fails to write here.
  std::size_t room = 64 * 1024;
  for (const File& file : files)
    room += file.text.size() + file.text.size() / 16 + file.name.size() + 1024;
  std::string buffer(room, '\0');
  std::size_t used = 0;
  std::unique_ptr<archive, ArchiveFree> handle(archive_write_new());
  if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK) return std::nullopt;
  if (archive_write_open_memory(handle.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
    return std::nullopt;
  for (const File& file : files) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), file.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.text.size()));
    if (archive_write_header(handle.get(), entry.get()) != ARCHIVE_OK) return std::nullopt;
    if (!file.text.empty() &&
        archive_write_data(handle.get(), file.text.data(), file.text.size()) !=
            static_cast<la_ssize_t>(file.text.size()))
      return std::nullopt;
  }
  if (archive_write_close(handle.get()) != ARCHIVE_OK) return std::nullopt;
  buffer.resize(used);
  return buffer;
}

// The newest half of a text, starting at a whole line where there is one.
std::string newestHalf(const std::string& text) {
  std::size_t from = text.size() / 2;
  const std::size_t line = text.find('\n', from);
  if (line != std::string::npos && line + 1 < text.size()) from = line + 1;
  return text.substr(from);
}

// A name that stays inside the folder: relative, with no "." or ".." parts.
bool isContainedName(const std::string& name) {
  if (name.empty()) return false;
  const fs::path path(name);
  if (path.is_absolute()) return false;
  for (const fs::path& part : path)
    if (part == "." || part == ".." || part.empty()) return false;
  return true;
}

}  // namespace

std::vector<std::string> machineIDs(const fs::path& machineIDFile, const HostNames& host) {
  std::vector<std::string> ids;
  std::ifstream in(machineIDFile);
  std::string line;
  if (in && std::getline(in, line)) {
    line = trimmed(line);
    if (!line.empty()) ids.push_back(line);
  }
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
  return machineIDs(machineIDFile, host ? *host : HostNames::live());
}

namespace {

std::string maskingIDs(std::string masked, const std::vector<std::string>& machineIDs) {
  std::vector<std::string> ids = machineIDs;
  // Longer first, so an id that contains another is masked whole.
  std::sort(ids.begin(), ids.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& id : ids) {
    if (id.size() < 2) continue;
    replaceAll(masked, id, machineMask);
    // A host name also shows in other letter cases.
    masked = Redaction::replacingNames({id}, masked, machineMask);
  }
  return masked;
}

}  // namespace

std::string mask(std::string_view text, const Redaction& redaction,
                 const std::vector<std::string>& machineIDs) {
  return maskingIDs(redaction.scrub(text), machineIDs);
}

std::vector<fs::path> timelines(const GameID& game, const fs::path& folder, std::size_t limit) {
  std::vector<fs::path> files = Timeline::filesOf(game.rawValue, folder);
  std::reverse(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  return files;
}

std::vector<File> package(const Sources& sources, const std::string& appVersion,
                          const Redaction& redaction, const std::vector<std::string>& ids) {
  std::vector<File> files;
  files.push_back(
      {"about.txt", mask("App version: " + appVersion + "\nGame: " + sources.gameID.rawValue + "\n",
                         redaction, ids)});
  auto add = [&](const std::string& name, const fs::path& file) {
    if (std::optional<std::string> text = redaction.scrubbedFile(file, fileLimit))
      files.push_back({name, maskingIDs(std::move(*text), ids)});
  };
  add(sources.appLog.filename().string(), sources.appLog);
  if (sources.sessionLog) add(sources.sessionName, *sources.sessionLog);
  for (const fs::path& timeline : sources.timelines)
    add("timelines/" + timeline.filename().string(), timeline);
  return files;
}

std::optional<Package> zip(std::vector<File> files) {
  if (files.empty()) return std::nullopt;
  for (int attempt = 0; attempt <= 12; ++attempt) {
    std::optional<std::string> archive = zipped(files);
    if (!archive) return std::nullopt;
    if (archive->size() <= zipLimit) return Package{std::move(files), std::move(*archive)};
    if (attempt == 12) break;
    auto longest = std::max_element(files.begin(), files.end(), [](const File& a, const File& b) {
      return a.text.size() < b.text.size();
    });
    longest->text = newestHalf(longest->text);
  }
  return std::nullopt;
}

fs::path write(const std::vector<File>& files, const fs::path& folder) {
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
