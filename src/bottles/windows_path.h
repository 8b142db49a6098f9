// A host path as a Windows program of a bottle sees it: drive C: for what lies in the
// prefix's drive_c, the Z: drive (the whole host file system) for everything else.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel::GameStart {

// Inside <prefix>/drive_c: "C:\" and the rest with backslashes; otherwise zDrivePath().
std::string windowsPath(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace ombrel::GameStart
