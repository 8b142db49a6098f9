// What an engine folder offers and the app relies on: the programs it runs, the files it
// reads, and the Wine server's lock file. Paths are relative to the engine folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ombrel::EnginePrograms {

// Runs a Windows program and its arguments in a bottle's environment; exit status 0 is
// success.
inline constexpr std::string_view winePath = "bin/wine";
// "-w" waits until the bottle's Wine server has ended; "-k" ends it.
inline constexpr std::string_view wineserverPath = "bin/wineserver";
// Wine's loader.
inline constexpr std::string_view loaderPath = "lib/wine/x86_64-unix/wine";
// The Windows files that a bottle's copies are compared with.
inline constexpr std::string_view windowsFilesPath = "lib/wine/x86_64-windows";
// The graphics layer's base profile; it must hold dxmtRequiredSection.
inline constexpr std::string_view dxmtConfigPath = "config/dxmt.conf";
inline constexpr std::string_view dxmtRequiredSection = "[Overwatch.exe]";

// Windows programs of the engine, run through wine.
inline constexpr std::string_view wineboot = "wineboot.exe";
inline constexpr std::string_view reg = "reg.exe";

// wineboot.exe: create or update a prefix, restart it, end its session.
inline constexpr std::string_view updateArgument = "-u";
inline constexpr std::string_view restartArgument = "-r";
inline constexpr std::string_view endSessionArgument = "--end-session";
inline constexpr std::string_view shutdownArgument = "--shutdown";
inline constexpr std::string_view forceArgument = "--force";
// reg.exe
inline constexpr std::string_view importArgument = "import";
inline constexpr std::string_view addArgument = "add";
inline constexpr std::string_view queryArgument = "query";
// wineserver
inline constexpr std::string_view waitArgument = "-w";
inline constexpr std::string_view killArgument = "-k";

std::filesystem::path wine(const std::filesystem::path& engine);
std::filesystem::path wineserver(const std::filesystem::path& engine);
std::filesystem::path loader(const std::filesystem::path& engine);
std::filesystem::path windowsFiles(const std::filesystem::path& engine);
std::filesystem::path dxmtConfig(const std::filesystem::path& engine);

// The file a running Wine server holds a write lock on, for the prefix folder with this
// device and inode number: "/tmp/.wine-<uid>/server-<device>-<inode>/lock", the two numbers
// in lower-case hexadecimal without leading zeros. Debian's Wine keeps the server folder
// elsewhere (under its TMPDIR, in a folder named in <prefix>/wineserver); Bottle moves the
// last two parts there.
std::filesystem::path serverLockFile(std::uint32_t uid, std::uint64_t device, std::uint64_t inode);

}  // namespace ombrel::EnginePrograms
