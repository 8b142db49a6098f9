// Real NSIS installers for the tests, made at test time with Debian's makensis.
#pragma once

#include <filesystem>
#include <string_view>

namespace ombrel::testing {

// Makes `work` and in it the installer that `script` (written as installer.nsi) describes,
// with the sample game.exe beside it for the script's File lines. Returns makensis's exit
// status; its output is in the "makensis.log" session log.
int makeNsisInstaller(const std::filesystem::path& work, std::string_view script);

}  // namespace ombrel::testing
