// Protocol Buffers messages read without a schema: the fields by wire format alone, and the
// readable texts inside nested messages with the field numbers that lead to them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ombrel::ProtobufScan {

struct Field;

// One field's value by wire type.
struct Value {
  struct Varint {
    std::uint64_t value;
    bool operator==(const Varint&) const = default;
  };
  struct Fixed64 {
    std::uint64_t value;
    bool operator==(const Fixed64&) const = default;
  };
  struct Bytes {
    std::vector<std::uint8_t> value;
    bool operator==(const Bytes&) const = default;
  };
  struct Fixed32 {
    std::uint32_t value;
    bool operator==(const Fixed32&) const = default;
  };

  std::variant<Varint, Fixed64, Bytes, Fixed32> payload;

  std::optional<std::uint64_t> varintValue() const;
  std::optional<std::vector<std::uint8_t>> bytesValue() const;
  std::optional<std::string> textValue() const;
  // The payload split as a message; absent when it does not split or holds nothing.
  std::optional<std::vector<Field>> messageFields() const;

  bool operator==(const Value&) const = default;
};

struct Field {
  std::int64_t number = 0;  // 1 to 2^29 - 1
  Value value;
  bool operator==(const Field&) const = default;
};

struct Text {
  std::vector<std::int64_t> path;  // field numbers, outermost first
  std::string text;
  bool operator==(const Text&) const = default;
};

// Every field in order, or absent unless the whole buffer splits into fields.
std::optional<std::vector<Field>> fields(std::span<const std::uint8_t> bytes);

// The bytes as text when they are non-empty, valid UTF-8 and hold no control characters.
std::optional<std::string> text(std::span<const std::uint8_t> bytes);

// The texts of nested messages, none with a path longer than maxDepth, in walk order.
std::vector<Text> texts(std::span<const std::uint8_t> bytes, std::int64_t maxDepth);

}  // namespace ombrel::ProtobufScan
