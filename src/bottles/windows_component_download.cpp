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
#include "base/read_at.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "bottles/bottle_environment.h"
#include "bottles/windows_component_failure.h"
#include "bottles/windows_component_installer.h"
#include "platform/atomic_write.h"
#include "platform/file_handle.h"

namespace ombrel {

namespace fs = std::filesystem;
using Reason = WindowsComponentFailure::Reason;

namespace {

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The validator file's text, when it is usable: readable, valid UTF-8, not empty, and free of
// control characters, which must never reach a request header.
std::optional<std::string> storedValidator(const fs::path& file) {
  constexpr std::size_t longest = 4096;
  FileHandle input(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!input) return std::nullopt;
  std::optional<std::string> text = readAt(input.fd(), 0, longest + 1);
  if (!text || text->empty() || text->size() > longest || !isValidUTF8(*text) ||
      Unicode::hasControlCharacters(*text)) {
    return std::nullopt;
  }
  return text;
}

std::int64_t sizeOf(const fs::path& file) {
  struct stat facts {};
  if (::lstat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return 0;
  return facts.st_size;
}

// The folder and every missing folder above it, each made with permissions 0700.
void makePrivateFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty() && !fs::exists(fs::symlink_status(at, error));
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.root_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::system_error(errno, std::generic_category(), "mkdir");
    }
  }
  if (!fs::is_directory(folder, error)) throw std::system_error(ENOTDIR, std::generic_category());
}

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

fs::path WindowsComponentInstaller::download(const WindowsComponent::Installer& installer,
                                             WindowsComponent::ID component, std::size_t index,
                                             std::size_t count, const ProgressCallback& progress,
                                             std::stop_token stop) const {
  const fs::path folder =
      cache / std::string(rawValue(component)) / std::string(rawValue(installer.architecture));
  const fs::path file = folder / installer.fileName;
  std::error_code missing;
  if (fs::exists(fs::symlink_status(file, missing))) return file;
  const fs::path part = folder / (installer.fileName + ".part");
  const fs::path validatorFile = folder / (installer.fileName + ".validator");
  const WindowsComponentFailure failure(Reason::download, component);

  try {
    makePrivateFolders(folder);
  } catch (const std::exception&) {
    throw failure;
  }

  const std::int64_t existing = sizeOf(part);
  const std::optional<std::string> validator = storedValidator(validatorFile);
  const std::int64_t resumeOffset = validator ? existing : 0;

  HttpRequest request{.url = installer.address, .timeout = requestTimeout};
  if (validator && existing > 0) {
    request.headers = {{"Range", "bytes=" + std::to_string(existing) + "-"},
                       {"If-Range", *validator}};
  }

  const double denominator = static_cast<double>(std::max<std::size_t>(count, 1));
  auto report = [&](double fraction) {
    if (progress) progress(downloadingText, fraction);
  };

  bool answered = false;
  FileHandle output;
  std::int64_t written = 0;
  std::optional<std::int64_t> total;
  int lastPercent = -1;

  auto onAnswer = [&](const Response& response) -> Body {
    answered = true;
    std::int64_t start = 0;
    if (response.status == 200) {
      removeQuietly(part);
      removeQuietly(validatorFile);
      if (response.validator) {
        try {
          AtomicWrite::write(validatorFile, *response.validator,
                             {.access = AtomicWrite::Access::ownerOnly});
        } catch (const std::exception&) {
          // Without it the download can't be resumed; it still goes on.
        }
      }
    } else if (response.status == 206 && resumeOffset >= 1 && response.rangeStart &&
               *response.rangeStart == resumeOffset) {
      start = resumeOffset;
    } else {
      if (resumeOffset >= 1) {
        removeQuietly(part);
        removeQuietly(validatorFile);
      }
      Log::error("components", "download-refused",
                 {{"file", installer.fileName}, {"status", response.status}});
      throw failure;
    }
    if (response.total && *response.total > maxBytes) throw failure;
    total = response.total;

    if (start == 0) {
      FileHandle created(
          ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
      if (!created || ::fchmod(created.fd(), 0600) != 0) throw failure;
    }
    output = FileHandle(::open(part.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!output) throw std::system_error(errno, std::generic_category(), "open");
    if (::lseek(output.fd(), 0, SEEK_END) < 0) {
      const int code = errno;
      output.reset();
      throw std::system_error(code, std::generic_category(), "lseek");
    }
    written = start;
    return [&](std::span<const std::uint8_t> chunk) {
      if (stop.stop_requested()) throw CancellationError();
      written += static_cast<std::int64_t>(chunk.size());
      if (written > maxBytes) {
        removeQuietly(part);
        removeQuietly(validatorFile);
        output.reset();
        throw failure;
      }
      if (!output.write(
              std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()))) {
        throw std::system_error(errno, std::generic_category(), "write");
      }
      if (total && *total >= 1) {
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
  if (!total || written == *total) {
    removeQuietly(file);
    std::error_code error;
    fs::rename(part, file, error);
    if (error) throw failure;
    removeQuietly(validatorFile);
    report((static_cast<double>(index) + 1) / denominator);
    return file;
  }
  if (written > *total) {
    removeQuietly(part);
    removeQuietly(validatorFile);
  }
  throw failure;
}

}  // namespace ombrel
