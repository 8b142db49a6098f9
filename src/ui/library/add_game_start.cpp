/*
 * Hashes a start from the kind it holds and that kind's title or path, so equal starts hash alike.
 */
#include "ui/library/add_game_start.h"

#include <type_traits>

#include "base/hashing.h"

std::size_t std::hash<ombrel::AddGameStart>::operator()(
    const ombrel::AddGameStart& start) const noexcept {
  using ombrel::AddGameStart;
  const std::size_t payload = std::visit(
      [](const auto& value) -> std::size_t {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, AddGameStart::Named>) {
          return std::hash<std::string>{}(value.title);
        } else if constexpr (std::is_same_v<Case, AddGameStart::Chooser>) {
          return 0;
        } else {
          return std::filesystem::hash_value(value.url);
        }
      },
      start.value);
  // An installer and a folder with the same path have equal payloads; their indexes, 1 and 2,
  // bring the difference in.
  return ombrel::hashing::all(start.value.index(), payload);
}
