/*
 * Writes a new file under a temporary name and renames it over the target as the last step, so
 * every earlier failure leaves the target untouched.
 */
#include "bottles/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file_handle.h"

namespace ombrel::AtomicFile {

namespace fs = std::filesystem;

namespace {

// An errno of 0 becomes EIO, so the exception never carries a code that means success.
[[noreturn]] void fail(int error, const fs::path& target) {
  throw fs::filesystem_error("Couldn’t write " + target.filename().string(), target,
                             std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

}  // namespace

void write(const fs::path& target, std::string_view bytes) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary name lies in the target's own folder because rename can't cross file systems.
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  FileHandle file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) fail(errno, target);
  bool renamed = false;
  try {
    if (!file.write(bytes)) fail(errno, target);
    // Syncing before the rename keeps a crash from leaving the new name with incomplete contents.
    if (::fsync(file.fd()) != 0) fail(errno, target);
    file.reset();
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, target);
    renamed = true;
  } catch (...) {
    if (!renamed) ::unlink(temporary.c_str());
    throw;
  }
}

}  // namespace ombrel::AtomicFile
