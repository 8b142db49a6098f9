// The diagnostics archive and the model's export and logs-folder actions.
#include "model/diagnostics_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/uuid.h"
#include "core/paths.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/file_handle.h"
#include "platform/file_manager.h"
#include "platform/own_file.h"
#include "platform/system_facts.h"
#include "platform/user_folders.h"

namespace ombrel {

namespace fs = std::filesystem;

namespace Diagnostics {

namespace {

struct ArchiveCloser {
  void operator()(archive* handle) const { archive_write_free(handle); }
};

[[noreturn]] void fail(archive* handle, const std::string& step) {
  const char* reason = archive_error_string(handle);
  throw OmbrelError("Couldn’t write the diagnostics archive (" + step +
                    (reason ? ": " + std::string(reason) : std::string()) + ").");
}

void addText(archive* handle, const std::string& name, const std::string& text, const Date& now) {
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                      archive_entry_free);
  archive_entry_set_pathname(entry.get(), (std::string(folderName) + "/" + name).c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0600);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(text.size()));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(now.unixSeconds()), 0);
  if (archive_write_header(handle, entry.get()) != ARCHIVE_OK) fail(handle, name);
  if (!text.empty() &&
      archive_write_data(handle, text.data(), text.size()) != static_cast<la_ssize_t>(text.size()))
    fail(handle, name);
}

// Deeper than any folder the app makes in its logs; a deeper tree is left out below this.
constexpr int deepestFolder = 16;

// The names in the open folder in byte order, without "." and "..".
std::vector<std::string> namesIn(const FileHandle& folder) {
  std::vector<std::string> names;
  const int listing = ::dup(folder.fd());
  if (listing < 0) return names;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return names;
  }
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

struct Listing {
  const Redaction& redaction;
  std::vector<Member> members;
  std::set<std::string> taken;

  // Two names can mask to the same text; the later one gets a number before its extension.
  void add(const std::string& path, const std::shared_ptr<const FileHandle>& folder,
           const std::string& file) {
    const std::string masked = redaction.scrub(path);
    std::string name = masked;
    for (int number = 2; taken.contains(name); ++number) {
      const std::size_t slash = masked.rfind('/');
      std::size_t dot = masked.rfind('.');
      if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
          dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = masked.size();
      name = masked.substr(0, dot) + " " + std::to_string(number) + masked.substr(dot);
    }
    taken.insert(name);
    members.push_back(Member{name, folder, file});
  }

  // The regular files below the folder, walked through its descriptor without following links.
  void walk(const std::shared_ptr<const FileHandle>& folder, const std::string& prefix, int depth) {
    for (const std::string& name : namesIn(*folder)) {
      struct stat info {};
      if (::fstatat(folder->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode)) {
        add(prefix + name, folder, name);
      } else if (S_ISDIR(info.st_mode) && depth < deepestFolder) {
        std::error_code error;
        if (std::optional<FileHandle> below = OwnFile::openFolderAt(*folder, name, error))
          walk(std::make_shared<const FileHandle>(std::move(*below)), prefix + name + "/",
               depth + 1);
      }
    }
  }
};

std::string systemText(const Inputs& inputs) {
  return std::string(Brand::name) + " " + Brand::version + " (" + Brand::build + ")\n" +
         "System: " + SystemFacts::distribution() + "\n" +
         "Kernel: " + SystemFacts::kernelRelease() + "\n" + "Machine: " + SystemFacts::machine() +
         "\n" + "Collected: " + inputs.now.iso8601() + "\n";
}

}  // namespace

Inputs standardInputs() {
  const fs::path root = Paths::dataRoot();
  return Inputs{.dataRoot = root,
                .crashReports = std::nullopt,
                .redaction = Redaction::current(),
                .now = Date::now(),
                .staging = root / "tmp"};
}

std::string defaultFileName(const Date& now) {
  return std::string(Brand::name) + " Diagnostics " + now.iso8601().substr(0, 10) + ".zip";
}

SaveRequest saveRequest(const Date& now, const fs::path& home) {
  std::error_code error;
  const fs::path desktop = home / "Desktop";
  return SaveRequest{
      .title = "Export Diagnostics",
      .suggestedName = defaultFileName(now),
      .startFolder = fs::is_directory(desktop, error) ? desktop : home,
      .extension = "zip",
      .message =
          "The archive holds the app’s logs and settings, with your name, your computer’s "
          "name and account details masked.",
  };
}

std::vector<Member> members(const Inputs& inputs) {
  Listing listing{.redaction = inputs.redaction, .members = {}, .taken = {}};
  // The summary's name is taken first.
  listing.taken.insert(inputs.redaction.scrub("system.txt"));
  // The data root itself may be reached through a link (a data root on another disk).
  auto root = std::make_shared<const FileHandle>(
      ::open(inputs.dataRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (*root) {
    struct stat info {};
    if (::fstatat(root->fd(), "settings.json", &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
      listing.add("settings.json", root, "settings.json");
    std::error_code error;
    if (std::optional<FileHandle> logs = OwnFile::openFolderAt(*root, "logs", error))
      listing.walk(std::make_shared<const FileHandle>(std::move(*logs)), "logs/", 1);
  }
  if (inputs.crashReports) {
    std::error_code error;
    if (std::optional<FileHandle> reports = OwnFile::openFolder(*inputs.crashReports, error))
      listing.walk(std::make_shared<const FileHandle>(std::move(*reports)), "crash-reports/", 1);
  }
  return std::move(listing.members);
}

void write(const Inputs& inputs, const fs::path& destination, std::stop_token stop) {
  write(inputs, members(inputs), destination, std::move(stop));
}

void write(const Inputs& inputs, const std::vector<Member>& members, const fs::path& destination,
           std::stop_token stop) {
  fs::path staged;
  try {
    fs::create_directories(inputs.staging);
    staged = inputs.staging / (".diagnostics-" + UUID::random().lowercasedText() + ".zip");
    std::unique_ptr<archive, ArchiveCloser> handle(archive_write_new());
    if (archive_write_set_format_zip(handle.get()) != ARCHIVE_OK) fail(handle.get(), "format");
    // Private to the player until it is handed over.
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), staged.string());
    if (archive_write_open_fd(handle.get(), fd) != ARCHIVE_OK) {
      ::close(fd);
      fail(handle.get(), "open");
    }
    addText(handle.get(), inputs.redaction.scrub("system.txt"),
            inputs.redaction.scrub(systemText(inputs)), inputs.now);
    for (const Member& member : members) {
      if (stop.stop_requested()) throw CancellationError();
      if (!member.folder) continue;
      std::error_code error;
      std::optional<FileHandle> file = OwnFile::openAt(*member.folder, member.file, {}, error);
      if (!file) continue;
      std::optional<std::string> text = inputs.redaction.scrubbedFile(*file, fileLimit);
      if (!text) continue;
      addText(handle.get(), member.name, *text, inputs.now);
    }
    if (archive_write_close(handle.get()) != ARCHIVE_OK) {
      ::close(fd);
      fail(handle.get(), "close");
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
      throw std::system_error(errno, std::generic_category(), staged.string());
    if (stop.stop_requested()) throw CancellationError();
    // Same volume: a rename. Elsewhere the copy lands under a temporary name first.
    std::error_code renameError;
    fs::rename(staged, destination, renameError);
    if (renameError) {
      const fs::path beside =
          destination.parent_path() / (".diagnostics-" + UUID::random().lowercasedText() + ".zip");
      fs::copy_file(staged, beside);
      fs::rename(beside, destination);
      fs::remove(staged);
    }
    Log::info("diagnostics", "export.done",
              {{"files", static_cast<std::int64_t>(members.size()) + 1}});
  } catch (...) {
    std::error_code ignored;
    if (!staged.empty()) fs::remove(staged, ignored);
    try {
      throw;
    } catch (const CancellationError&) {
      throw;
    } catch (const std::exception& error) {
      Log::error("diagnostics", "export.failed", {{"error", error.what()}});
      throw;
    }
  }
}

}  // namespace Diagnostics

DiagnosticsServices DiagnosticsServices::live() {
  DiagnosticsServices services;
  // Empty: the model asks its file picker for the place.
  services.inputs = [] { return Diagnostics::standardInputs(); };
  services.write = [](const Diagnostics::Inputs& inputs, const fs::path& to, std::stop_token stop) {
    Diagnostics::write(inputs, to, stop);
  };
  services.openFolder = [](const fs::path& folder) {
    if (!FileManager::shared()->openFolder(folder))
      Log::error("model", "open-folder.failed", {{"folder", folder.string()}});
  };
  return services;
}

void AppModel::exportDiagnostics() {
  assertMain();
  if (isDemo) return;
  std::weak_ptr<AppModel> weak = weak_from_this();
  const Diagnostics::SaveRequest request =
      Diagnostics::saveRequest(setup_.now(), UserFolders::shared()->home());
  auto choose = diagnostics.chooseDestination;
  if (!choose) {
    choose = [picker = filePicker](const Diagnostics::SaveRequest& asked,
                                   FilePicker::Answer answer) {
      FilePicker::Request save;
      save.kind = FilePicker::Request::Kind::save;
      save.startFolder = asked.startFolder;
      save.message = asked.message;
      save.name = asked.suggestedName;
      picker->choose(save, std::move(answer));
    };
  }
  choose(request, [weak](std::optional<fs::path> chosen) {
    auto model = weak.lock();
    if (!model || !chosen || chosen->empty()) return;
    const DiagnosticsServices services = model->diagnostics;
    const fs::path destination = *chosen;
    TaskRunner::Options options;
    options.cancellable = true;
    auto work = [services, destination](TaskRunner::Context& context) -> std::optional<TaskEnd> {
      services.write(services.inputs(), destination, context.stop);
      onMain(context.model, context.stop,
             [destination](AppModel& self) { self.revealInFinder(destination); });
      return std::nullopt;
    };
    model->runner().runTask("Collecting diagnostics", ActivityItem::Scope::app(), work, options);
  });
}

void AppModel::showLogs() {
  assertMain();
  if (isDemo) return;
  try {
    Paths::createFolders();
  } catch (const std::exception&) {
    // The folder is opened all the same.
  }
  diagnostics.openFolder(Paths::logs());
}

}  // namespace ombrel
