// Where the add-game sheet opens: a game named in advance, an installer or a folder the player
// chose, or the chooser of ways to add a game.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

namespace ombrel {

struct AddGameStart {
  struct Named {
    std::string title;
    bool operator==(const Named&) const = default;
  };
  struct Installer {
    std::filesystem::path url;
    bool operator==(const Installer&) const = default;
  };
  struct Folder {
    std::filesystem::path url;
    bool operator==(const Folder&) const = default;
  };
  struct Chooser {
    bool operator==(const Chooser&) const = default;
  };

  std::variant<Named, Installer, Folder, Chooser> value{Chooser{}};

  static AddGameStart named(std::string title) { return {Named{std::move(title)}}; }
  static AddGameStart installer(std::filesystem::path url) { return {Installer{std::move(url)}}; }
  static AddGameStart folder(std::filesystem::path url) { return {Folder{std::move(url)}}; }
  static AddGameStart chooser() { return {Chooser{}}; }

  bool operator==(const AddGameStart&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::AddGameStart> {
  std::size_t operator()(const ombrel::AddGameStart& start) const noexcept;
};
