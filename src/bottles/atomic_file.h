// Whole-file replacement for the bottle subsystem's own files (registry records, .reg files,
// markers): a reader or a crash sees the old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string_view>

namespace ombrel::AtomicFile {

// Writes the bytes to a temporary file beside `target` (mode 0600), syncs it and renames it
// over `target`. Throws std::filesystem::filesystem_error; a failed write leaves `target`
// as it was and no temporary file behind.
void write(const std::filesystem::path& target, std::string_view bytes);

}  // namespace ombrel::AtomicFile
