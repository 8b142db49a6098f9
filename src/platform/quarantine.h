// The mark the system puts on downloaded files until the user has agreed to open them.
#pragma once

#include <filesystem>

#include "platform/file_handle.h"

namespace ombrel::Quarantine {

// Removes the mark from the folder and everything in it without following links; returns
// how many items carried it. Linux keeps no such mark, so nothing ever carries it: 0.
int clear(const std::filesystem::path& folder);
// The same for a held folder.
int clear(const FileHandle& folder);

}  // namespace ombrel::Quarantine
