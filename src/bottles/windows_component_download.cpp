// One installer file into the download cache: a complete file is reused; a part file is
// resumed only when a stored validator lets the server prove the file unchanged; the body is
// written to the part file chunk by chunk as it arrives, never held whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/issue_code.h"
#include "base/log.h"
#include "base/own_folders.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle_environment.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_installer.h"
#include "core/localizer.h"
#include "platform/atomic_write.h"
#include "platform/file_handle.h"
#include "platform/own_file.h"
#include "platform/own_folder.h"

namespace ombrel {

namespace fs = std::filesystem;
using Reason = WindowsComponentFailure::Reason;

namespace {

// Every step below goes through the held cache folder: a link put in its place, or in place of
// a folder above it, is refused before anything is read, written or removed.
void removeQuietly(const FileHandle& folder, const std::string& name) {
  // A failed removal, or a name that does not exist, goes unnoticed, so callers may clear files
  // that were perhaps never created.
  std::error_code ignored;
  OwnFile::removeAt(folder, name, ignored);
}

// The validator file's text, when it is usable: readable, valid UTF-8, not empty, and free of
// control characters, which must never reach a request header.
std::optional<std::string> storedValidator(const FileHandle& folder, const std::string& name) {
  constexpr std::size_t longest = 4096;
  std::error_code error;
  std::optional<std::string> text = OwnFile::readTextAt(folder, name, longest, error);
  if (!text || text->empty() || !isValidUTF8(*text) || Unicode::hasControlCharacters(*text)) {
    return std::nullopt;
  }
  return text;
}

// Describes the entry itself, so a link is reported as a link and not as its target. Every fstatat
// failure, not just a missing entry, gives nothing.
std::optional<struct stat> facts(const FileHandle& folder, const std::string& name) {
  struct stat found {};
  if (::fstatat(folder.fd(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return found;
}

// Gives 0 for a missing entry and for anything but a regular file, so neither can start a resume.
std::int64_t sizeOf(const FileHandle& folder, const std::string& name) {
  const std::optional<struct stat> found = facts(folder, name);
  return found && S_ISREG(found->st_mode) ? found->st_size : 0;
}

// Rethrows the stored exception just to recover its type for the log; one that is neither kind
// becomes "-1".
std::string errorNumber(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpError& http) {
    return std::to_string(http.number());
  } catch (const std::system_error& system) {
    return std::to_string(system.code().value());
  } catch (...) {
    return "-1";
  }
}

}  // namespace

// fetch drives the work: it hands the head to onAnswer, which prepares the part file and returns
// the chunk writer. Both lambdas hold this method's locals by reference, so they are valid only
// while this call runs.
fs::path WindowsComponentInstaller::download(const WindowsComponent::Installer& installer,
                                             WindowsComponent::ID component, std::size_t index,
                                             std::size_t count, const ProgressCallback& progress,
                                             std::stop_token stop) const {
  const fs::path folder =
      cache / std::string(rawValue(component)) / std::string(rawValue(installer.architecture));
  const fs::path file = folder / installer.fileName;
  const std::string part = installer.fileName + ".part";
  const std::string validatorFile = installer.fileName + ".validator";
  const WindowsComponentFailure failure(Reason::download, component);

  std::error_code opened;
  const std::optional<FileHandle> held = Paths::ownFolder(folder, OwnFile::Create::yes, opened);
  if (!held) throw failure;
  // The final name is given only by the rename at the end, so an entry found here counts as
  // complete. install still verifies it.
  if (facts(*held, installer.fileName)) return file;

  const std::int64_t existing = sizeOf(*held, part);
  const std::optional<std::string> validator = storedValidator(*held, validatorFile);
  // Stays 0 without a validator, however long the part file is. A 1000-byte part with a validator
  // asks for "bytes=1000-"; without one the plain request starts the file again.
  const std::int64_t resumeOffset = validator ? existing : 0;

  HttpRequest request{.url = installer.address, .timeout = requestTimeout};
  // If-Range makes the server choose: 206 with the rest while the validator still matches, 200
  // with the whole file when it doesn't.
  if (validator && existing > 0) {
    request.headers = {{"Range", "bytes=" + std::to_string(existing) + "-"},
                       {"If-Range", *validator}};
  }

  // Each installer owns an equal share of the bar: the second of two, half done, reports (1 + 0.5)
  // / 2 = 0.75. The floor of 1 keeps a count of 0 from dividing by zero.
  const double denominator = static_cast<double>(std::max<std::size_t>(count, 1));
  const std::string downloading =
      progress ? localized(downloadingText, "A step of a Windows component's install") : "";
  auto report = [&](double fraction) {
    if (progress) progress(downloading, fraction);
  };

  // Tells a failure before the head from a body that broke off, which are logged differently.
  bool answered = false;
  FileHandle output;
  std::int64_t written = 0;
  std::optional<std::int64_t> total;
  int lastPercent = -1;

  auto onAnswer = [&](const Response& response) -> Body {
    answered = true;
    std::int64_t start = 0;
    if (response.status == 200) {
      // The old validator goes before the new one is written: if that write fails, no stale
      // validator is left beside the new bytes. Writing it ahead of the body lets an interrupted
      // download resume.
      removeQuietly(*held, part);
      removeQuietly(*held, validatorFile);
      if (response.validator) {
        try {
          AtomicWrite::writeAt(*held, validatorFile, *response.validator,
                               {.access = AtomicWrite::Access::ownerOnly});
        } catch (const std::exception&) {
          // Without it the download can't be resumed; it still goes on.
        }
      }
    } else if (response.status == 206 && resumeOffset >= 1 && response.rangeStart &&
               *response.rangeStart == resumeOffset) {
      // The body is appended to the part file, so it must begin exactly where that ends; another
      // start would leave a gap or an overlap.
      start = resumeOffset;
    } else {
      // A refused resume drops the stored pieces, so the next attempt asks for the whole file.
      if (resumeOffset >= 1) {
        removeQuietly(*held, part);
        removeQuietly(*held, validatorFile);
      }
      Log::error("components", "download-refused",
                 {{"file", installer.fileName}, {"status", response.status}});
      throw failure;
    }
    // An unknown total passes here; the chunk writer then enforces the limit on the bytes counted.
    if (response.total && *response.total > maxBytes) throw failure;
    total = response.total;

    if (start == 0) {
      FileHandle created(::openat(held->fd(), part.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
      // The mode given to openat applies only to a file it creates; fchmod also covers one that
      // was already there.
      if (!created || ::fchmod(created.fd(), 0600) != 0) throw failure;
    }
    // Opened without O_CREAT, so a part file that vanished before a resume is an error and not a
    // new, empty file.
    output = FileHandle(::openat(held->fd(), part.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!output) throw std::system_error(errno, std::generic_category(), "open");
    if (::lseek(output.fd(), 0, SEEK_END) < 0) {
      // Saved first, since closing the file may change errno.
      const int code = errno;
      output.reset();
      throw std::system_error(code, std::generic_category(), "lseek");
    }
    // Counts from the start of the file, not of this answer, so it can be compared with total:
    // 1000 bytes resumed plus a 500-byte chunk make 1500.
    written = start;
    return [&](std::span<const std::uint8_t> chunk) {
      // Stopping leaves the part file and its validator in place, so a later call can resume.
      if (stop.stop_requested()) throw CancellationError();
      written += static_cast<std::int64_t>(chunk.size());
      // Checked before the write, so the part file never grows past the limit through this writer.
      if (written > maxBytes) {
        removeQuietly(*held, part);
        removeQuietly(*held, validatorFile);
        output.reset();
        throw failure;
      }
      if (!output.write(
              std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()))) {
        throw std::system_error(errno, std::generic_category(), "write");
      }
      if (total && *total >= 1) {
        // Multiplied before dividing, in 64 bits: 250 of 1000 bytes gives 25, where dividing first
        // would give 0. Progress is reported only when this whole number changes, not for each
        // chunk.
        const int percent = static_cast<int>(written * 100 / *total);
        if (percent != lastPercent) {
          lastPercent = percent;
          const double done =
              std::min(static_cast<double>(written) / static_cast<double>(*total), 1.0);
          report((static_cast<double>(index) + done) / denominator);
        }
      }
    };
  };

  try {
    fetch(request, onAnswer, stop);
  } catch (const WindowsComponentFailure&) {
    output.reset();
    throw;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    output.reset();
    // Judged before the logging, so a cancelled download is not logged as an error.
    if (issue_code::isCancellation(error)) throw CancellationError();
    if (!answered) {
      Log::error("components", "download-failed",
                 {{"file", installer.fileName}, {"error", errorNumber(error)}});
    } else {
      Log::error("components", "download-stopped",
                 {{"file", installer.fileName}, {"bytes", written}});
    }
    throw failure;
  }

  output.reset();
  // With no total, a body that ended without an exception is taken as whole.
  if (!total || written == *total) {
    removeQuietly(*held, installer.fileName);
    // Renaming within one folder makes the final name appear with its full content at once.
    if (::renameat(held->fd(), part.c_str(), held->fd(), installer.fileName.c_str()) != 0)
      throw failure;
    removeQuietly(*held, validatorFile);
    report((static_cast<double>(index) + 1) / denominator);
    return file;
  }
  // Too many bytes can't be mended by a resume, so both files go. A short body, say 1500 of 5000
  // bytes, keeps them and the next call continues at 1500.
  if (written > *total) {
    removeQuietly(*held, part);
    removeQuietly(*held, validatorFile);
  }
  throw failure;
}

}  // namespace ombrel
