// Windows shortcuts: .lnk files in the Shell Link binary format and .url Internet shortcut
// files in the INI layout. Both read what a shortcut starts; bad input gives nullopt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ombrel {

struct ShellLink {
  // One .url file's [InternetShortcut] section.
  struct InternetShortcut {
    std::string url;  // never empty
    std::optional<std::string> iconFile;
    std::optional<std::int64_t> iconIndex;
    std::optional<std::string> workingDirectory;

    // nullopt for files over 1 MiB, unreadable files, and files without a URL.
    static std::optional<InternetShortcut> read(const std::filesystem::path& path);
    static std::optional<InternetShortcut> fromData(std::span<const std::uint8_t> data);

    bool operator==(const InternetShortcut&) const = default;
  };

  // Largest file either reader opens.
  static constexpr std::uintmax_t maximumFileSize = 1048576;

  std::optional<std::string> target;  // the local path of the link's LinkInfo
  std::optional<std::string> name;    // the description
  std::optional<std::string> relativePath;
  std::optional<std::string> workingDirectory;
  std::optional<std::string> arguments;
  std::optional<std::string> iconLocation;
  std::int64_t iconIndex = 0;

  // nullopt for files over 1 MiB, unreadable files, and bytes that are not a link.
  static std::optional<ShellLink> read(const std::filesystem::path& path);
  static std::optional<ShellLink> fromData(std::span<const std::uint8_t> data);

  bool operator==(const ShellLink&) const = default;
};

}  // namespace ombrel
