// Raw texts of enumerations, written once per enumeration as a table in declaration order:
//
//   template <> struct EnumText<Store> {
//     static constexpr std::array cases{std::pair{Store::battlenet, "battlenet"}, ...};
//   };
//
// gives rawValue(Store), enumFromRaw<Store>(text) (exact match) and allCases<Store>(). A
// value outside the table has the empty raw text.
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

namespace enum_text_detail {
template <HasEnumText E>
inline constexpr auto cases = [] {
  constexpr std::size_t count = EnumText<E>::cases.size();
  std::array<E, count> result{};
  for (std::size_t i = 0; i < count; ++i) result[i] = EnumText<E>::cases[i].first;
  return result;
}();
}  // namespace enum_text_detail

// Every case in the table's order, as one array for the whole program.
template <HasEnumText E>
constexpr const auto& allCases() {
  return enum_text_detail::cases<E>;
}

}  // namespace ombrel
