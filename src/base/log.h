// The event log: every subsystem's record of what the app does. Each entry is mirrored to
// the system log; info and error entries are also appended as one JSON object per line to
// "ombrel.jsonl" in the logs folder.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/date.h"
#include "base/enum_text.h"

namespace ombrel::Log {

enum class Level { debug, info, error };

}  // namespace ombrel::Log

namespace ombrel {
template <>
struct EnumText<Log::Level> {
  static constexpr std::array cases{std::pair{Log::Level::debug, "debug"},
                                    std::pair{Log::Level::info, "info"},
                                    std::pair{Log::Level::error, "error"}};
};
}  // namespace ombrel

namespace ombrel::Log {

using ombrel::rawValue;

namespace level {
// The level with this raw value, or nullopt.
constexpr std::optional<Level> fromRaw(std::string_view text) { return enumFromRaw<Level>(text); }
}  // namespace level

// One field value. Texts, booleans, 32- and 64-bit signed integers and doubles keep their
// JSON kind; an empty optional is null; every other value is kept as its description text.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::string, bool, std::int64_t, double>;

  Value() = default;
  Value(std::nullopt_t) {}
  Value(const char* text) {
    if (text != nullptr) storage_ = std::string(text);
  }
  Value(std::string text) : storage_(std::move(text)) {}
  Value(std::string_view text) : storage_(std::string(text)) {}
  Value(const std::filesystem::path& path) : storage_(path.string()) {}
  Value(const Date& date) : storage_(date.iso8601()) {}
  Value(const std::exception& error) : storage_(std::string(error.what())) {}

  template <typename T>
  requires std::same_as<T, bool> Value(T flag) : storage_(flag) {}

  template <typename T>
  requires std::integral<T> &&(!std::same_as<T, bool>)Value(T number)
      : storage_(fromIntegral(number)) {}

  template <typename T>
  requires std::floating_point<T> Value(T number) : storage_(fromFloating(number)) {}

  template <typename T>
  Value(const std::optional<T>& optional) {
    if (optional) *this = Value(*optional);
  }

  template <typename T>
  Value(const std::vector<T>& items) : storage_(describeList(items)) {}

  template <typename K, typename V>
  Value(const std::map<K, V>& items) : storage_(describeMap(items)) {}

  // A value of any other kind, as its description text.
  static Value description(std::string text) { return Value(std::move(text)); }

  const Storage& storage() const { return storage_; }
  bool operator==(const Value&) const = default;

 private:
  template <typename T>
  static Storage fromIntegral(T number) {
    if constexpr (std::same_as<T, char>) {
      return std::string(1, number);
    } else if constexpr (std::is_signed_v<T> && (sizeof(T) == 4 || sizeof(T) == 8)) {
      return static_cast<std::int64_t>(number);
    } else {
      return std::to_string(number);
    }
  }

  template <typename T>
  static Storage fromFloating(T number) {
    if constexpr (std::same_as<T, double>) {
      return number;
    } else {
      return describeFloating(static_cast<long double>(number), sizeof(T) == sizeof(float));
    }
  }

  // How an element reads inside a list or map description: texts quoted, the rest bare.
  static std::string elementDescription(const Value& value);
  static std::string describeFloating(long double number, bool single);

  template <typename T>
  static std::string describeList(const std::vector<T>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += ", ";
      text += elementDescription(Value(items[i]));
    }
    return text + "]";
  }

  template <typename K, typename V>
  static std::string describeMap(const std::map<K, V>& items) {
    if (items.empty()) return "[:]";
    std::string text = "[";
    bool first = true;
    for (const auto& [key, value] : items) {
      if (!first) text += ", ";
      first = false;
      text += elementDescription(Value(key)) + ": " + elementDescription(Value(value));
    }
    return text + "]";
  }

  Storage storage_;
};

// Fields by key; std::map keeps them in the byte order the line needs.
using Fields = std::map<std::string, Value>;

// The size the event log file may reach before it is rotated.
inline constexpr std::int64_t fileLimit = 5'000'000;
// The event log file's name in the logs folder.
inline constexpr std::string_view fileName = "ombrel.jsonl";

// Records one entry. Never fails.
void write(Level level, std::string_view category, std::string_view event,
           const Fields& fields = {});
inline void debug(std::string_view category, std::string_view event, const Fields& fields = {}) {
  write(Level::debug, category, event, fields);
}
inline void info(std::string_view category, std::string_view event, const Fields& fields = {}) {
  write(Level::info, category, event, fields);
}
inline void error(std::string_view category, std::string_view event, const Fields& fields = {}) {
  write(Level::error, category, event, fields);
}

// The entry's JSON text without a line end: "t", "lvl", "cat" and "event" first, then
// the fields sorted by key (fields named like the first four are left out).
std::string line(Level level, std::string_view category, std::string_view event,
                 const Fields& fields, const Date& at);

// The event log file: the logs folder followed by "ombrel.jsonl", worked out on every call.
std::filesystem::path fileURL();

// Appends `line` (ending in "\n") to `file`, first rotating the file when it is not empty
// and the line would take it past `limit` bytes. Takes no lock: callers serialise the
// calls for one file. Ignores every file-system error; a file that cannot be opened
// loses the line.
void append(std::string_view line, const std::filesystem::path& file, std::int64_t limit);

// Shifts `file` to `file`.1 and `file`.1 to `file`.2, dropping the old `file`.2.
void rotate(const std::filesystem::path& file);

}  // namespace ombrel::Log
