/*
 * Gives a palette sheet a string id from its variant's case, and a hash that builds on that id.
 */
#include "ui/library/palette_sheet.h"

#include <filesystem>
#include <type_traits>

#include "base/hashing.h"

namespace ombrel {

std::string PaletteSheet::id() const {
  return std::visit(
      [](const auto& sheet) -> std::string {
        using Case = std::decay_t<decltype(sheet)>;
        if constexpr (std::is_same_v<Case, ControllerTest>) {
          return "controller:" + std::to_string(sheet.controllerID);
        } else if constexpr (std::is_same_v<Case, Screenshots>) {
          return "screenshots:" + sheet.title;
        } else if constexpr (std::is_same_v<Case, SaveBackup>) {
          return "saves:" + sheet.gameID.value_or("all");
        } else {
          // The last branch takes whatever case is left, now only Week. A new case without a
          // branch of its own would also get this id.
          return "week";
        }
      },
      value);
}

}  // namespace ombrel

std::size_t std::hash<ombrel::PaletteSheet>::operator()(
    const ombrel::PaletteSheet& sheet) const noexcept {
  std::size_t seed = ombrel::hashing::all(sheet.value.index(), sheet.id());
  // The id holds only the title, so two screenshot sheets with one title but different shots share
  // it. Mixing in the count and URLs tells their hashes apart.
  if (const auto* shots = std::get_if<ombrel::PaletteSheet::Screenshots>(&sheet.value)) {
    ombrel::hashing::combine(seed, shots->shots.size());
    for (const ombrel::GamePageScreenshot& shot : shots->shots)
      ombrel::hashing::combine(seed, std::filesystem::hash_value(shot.url));
  }
  return seed;
}
