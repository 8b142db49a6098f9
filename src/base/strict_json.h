// The one JSON reader for bytes from outside the app that must be taken exactly as written:
// signed tokens, service replies, feed documents, catalog packs and the compatibility
// database. It refuses everything doubtful (repeated keys, trailing commas, control
// characters in strings, lone surrogates, invalid UTF-8, a byte-order mark, anything after
// the value, nesting past a limit) and keeps every number as the text it was written with.
// Every fault gives no value, never an error.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombrel {

class StrictJSON {
 public:
  // Keys are unique; member order is not kept.
  using Object = std::map<std::string, StrictJSON, std::less<>>;
  using Array = std::vector<StrictJSON>;

  enum class Kind { object, array, string, number, boolean, null };

  static constexpr int defaultMaxDepth = 12;

  // The one value the bytes hold, or nullopt. The top-level value has depth 0; a value
  // deeper than maxDepth refuses the whole input. The reader recurses once per level, so the
  // limit is what keeps deep input off the stack: keep it small.
  static std::optional<StrictJSON> parse(std::string_view bytes, int maxDepth = defaultMaxDepth);

  static StrictJSON object(Object members) { return StrictJSON(Value(std::move(members))); }
  static StrictJSON array(Array elements) { return StrictJSON(Value(std::move(elements))); }
  static StrictJSON string(std::string text) { return StrictJSON(Value(std::move(text))); }
  // The text is kept as given; it is not checked against the number grammar.
  static StrictJSON number(std::string text) { return StrictJSON(Value(Number{std::move(text)})); }
  static StrictJSON boolean(bool flag) { return StrictJSON(Value(flag)); }
  static StrictJSON null() { return StrictJSON(Value(Null{})); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // Each gives nullptr (nullopt) for a value of another kind.
  const Object* objectValue() const { return std::get_if<Object>(&value_); }
  const Array* arrayValue() const { return std::get_if<Array>(&value_); }
  const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
  std::optional<bool> boolValue() const;
  bool isNull() const { return kind() == Kind::null; }
  // The text of a number exactly as written ("-0.50e+3").
  const std::string* numberText() const;

  // A number written as a plain integer (an optional "-", then "0" or digits not starting
  // with "0") that fits in 64 signed bits; nullopt for anything else, fractions and
  // exponents included.
  std::optional<std::int64_t> intValue() const;

  // The member under key of an object; nullptr when absent or when this is no object.
  const StrictJSON* member(std::string_view key) const;

  // The same value as nlohmann JSON, ready for its writer and typed readers: a number
  // becomes an integer when its text is an optional sign and digits within 64 signed bits,
  // else a decimal number (null when not even a double holds it), so a typed reader that
  // wants an integer still refuses a fraction rather than seeing nothing.
  nlohmann::json anyValue() const;

  // Same kind and equal payloads; numbers compare by their texts, so 1, 1.0 and 1e0 differ.
  bool operator==(const StrictJSON&) const = default;

 private:
  struct Number {
    std::string text;
    bool operator==(const Number&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  // The alternatives stand in the order of Kind.
  using Value = std::variant<Object, Array, std::string, Number, bool, Null>;

  explicit StrictJSON(Value value) : value_(std::move(value)) {}

  Value value_;
};

}  // namespace ombrel
