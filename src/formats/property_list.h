// Property lists (XML and binary) read into plain values, for the Info.plist embedded in
// Mac programs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/date.h"

namespace ombrel::PropertyList {

struct Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;
using Data = std::vector<std::uint8_t>;

struct Value {
  std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary> value;

  bool operator==(const Value&) const = default;
};

// Any value at the root, or absent when the bytes are not a property list. Lists over 128 KiB,
// nested deeper than 256 levels, or with a zero byte inside a key are not read.
std::optional<Value> parse(std::span<const std::uint8_t> bytes);

}  // namespace ombrel::PropertyList
