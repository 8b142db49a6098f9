// A game's main button: what pressing it does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/store.h"

namespace ombrel {

struct PrimaryAction {
  enum class Kind { setUpStore, install, bringOver, play, showGame, locate, disabled, none };
  Kind kind = Kind::none;
  // For setUpStore.
  std::optional<Store> store;
  // For disabled: the button's title.
  std::optional<std::string> title;

  static PrimaryAction setUpStore(Store store) { return {Kind::setUpStore, store, std::nullopt}; }
  static PrimaryAction install() { return {Kind::install, std::nullopt, std::nullopt}; }
  static PrimaryAction bringOver() { return {Kind::bringOver, std::nullopt, std::nullopt}; }
  static PrimaryAction play() { return {Kind::play, std::nullopt, std::nullopt}; }
  static PrimaryAction showGame() { return {Kind::showGame, std::nullopt, std::nullopt}; }
  static PrimaryAction locate() { return {Kind::locate, std::nullopt, std::nullopt}; }
  static PrimaryAction disabled(std::string title) {
    return {Kind::disabled, std::nullopt, std::move(title)};
  }
  static PrimaryAction none() { return {}; }

  // The words on the button of an action without payload: "Install", "Bring It Over",
  // "Show", "Locate…", and "Play" for every other action.
  static std::string buttonTitle(Kind kind);

  bool operator==(const PrimaryAction&) const = default;
};

}  // namespace ombrel

template <>
struct std::hash<ombrel::PrimaryAction> {
  std::size_t operator()(const ombrel::PrimaryAction& action) const noexcept;
};
