// Raw texts of enumerations, written once per enumeration as a table in declaration order:
//
//   template <> struct EnumText<Store> {
//     static constexpr std::array cases{std::pair{Store::battlenet, "battlenet"}, ...};
//   };
//
// gives rawValue(Store), enumFromRaw<Store>(text) (exact match) and allCases<Store>().
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace ombrel {

template <class E>
struct EnumText;

template <class E>
concept HasEnumText = requires {
  EnumText<E>::cases;
};

template <HasEnumText E>
constexpr std::string_view rawValue(E value) {
  for (const auto& [item, text] : EnumText<E>::cases) {
    if (item == value) return text;
  }
  return {};
}

template <HasEnumText E>
constexpr std::optional<E> enumFromRaw(std::string_view text) {
  for (const auto& [item, raw] : EnumText<E>::cases) {
    if (raw == text) return item;
  }
  return std::nullopt;
}

template <HasEnumText E>
constexpr auto allCases() {
  constexpr std::size_t count = EnumText<E>::cases.size();
  std::array<E, count> result{};
  for (std::size_t i = 0; i < count; ++i) result[i] = EnumText<E>::cases[i].first;
  return result;
}

}  // namespace ombrel
