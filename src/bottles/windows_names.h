// Finding files inside a bottle the way Windows does, without regard to letter case: a
// program installed as MFC140U.DLL or NVNGX_DLSS.DLL is the same file as its lower-case name,
// while Linux file names differ by case.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ombrel::WindowsNames {

// The entry of `folder` whose name equals `name` without regard to case: the exact name
// when it exists, else the first such entry in listing order; nullopt when none does or the
// folder can't be listed.
std::optional<std::filesystem::path> entry(const std::filesystem::path& folder,
                                           std::string_view name);

// The path below `root` whose components each match `relative`'s without regard to case;
// nullopt when one of them is missing.
std::optional<std::filesystem::path> path(const std::filesystem::path& root,
                                          const std::filesystem::path& relative);

}  // namespace ombrel::WindowsNames
