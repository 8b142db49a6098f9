// Where the app's own folders and files end: another mount met at a name (a volume, or a
// folder or file of the player's bound there) is never entered, removed or written by the app.
// Opened to write, a file of the app's own that is a mount point is refused (EXDEV), since what
// the app writes would land in the file bound there; a removal leaves such a folder or file
// whole, removes the rest, fails (EXDEV for a folder, EBUSY for a file) and tells where.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace ombrel::OwnFile {

// Opens name (one plain component, no link followed) in the folder with the open flags only
// when what is there lies on the folder's own mount: a volume, a folder or a file bound at the
// name fails with EXDEV. openat2 refuses the crossing; without it the two mount ids are
// compared.
FileHandle openOnSameMount(int folder, const std::string& name, int flags);

// The mount a descriptor lies on: statx's mount id, else the one /proc gives for it, else its
// device (which a bind mount of the same volume shares, so this last is the weakest).
std::optional<std::uint64_t> mountOf(int fd);

// Told the place of each folder or file a removal left for lying on another mount, so the app
// can log it (the platform layer has no log of its own). Set once, where the log is.
void setLeftOnAnotherMount(std::function<void(const std::filesystem::path& left)> tell);

}  // namespace ombrel::OwnFile

namespace ombrel::AtomicWrite {

// Removes the temporaries that writes of the file named name left in the held folder when
// their process died (those of live writes are kept), as every write does first: for a start
// that may not write the file at all. Only names of the temporaries' own pattern are touched.
void removeLeftoversAt(const FileHandle& folder, std::string_view name);

}  // namespace ombrel::AtomicWrite
