// The diagnostics archive and the model's export and logs-folder actions.
#include "model/diagnostics_export.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "base/brand.h"
#include "base/error.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/uuid.h"
#include "core/paths.h"
#include "model/app_model.h"
#include "model/task_runner.h"
#include "platform/file_manager.h"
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

// The regular files below the folder, walked without following links, by their path
// relative to it, in name order.
std::vector<fs::path> regularFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return files;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::file_status status = walk->symlink_status(error);
    if (error) break;
    if (fs::is_regular_file(status)) files.push_back(fs::relative(walk->path(), folder, error));
  }
  std::sort(files.begin(), files.end());
  return files;
}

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

void write(const Inputs& inputs, const fs::path& destination, std::stop_token stop) {
  fs::path staged;
  try {
    std::vector<std::pair<std::string, fs::path>> members;
    if (const fs::path settings = inputs.dataRoot / "settings.json";
        fs::is_regular_file(fs::symlink_status(settings)))
      members.emplace_back("settings.json", settings);
    const fs::path logs = inputs.dataRoot / "logs";
    for (const fs::path& file : regularFiles(logs))
      members.emplace_back("logs/" + file.generic_string(), logs / file);
    if (inputs.crashReports) {
      for (const fs::path& file : regularFiles(*inputs.crashReports))
        members.emplace_back("crash-reports/" + file.generic_string(), *inputs.crashReports / file);
    }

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
    addText(handle.get(), "system.txt", inputs.redaction.scrub(systemText(inputs)), inputs.now);
    for (const auto& [name, file] : members) {
      if (stop.stop_requested()) throw CancellationError();
      std::optional<std::string> text = inputs.redaction.scrubbedFile(file, fileLimit);
      if (!text) continue;
      addText(handle.get(), name, *text, inputs.now);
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
