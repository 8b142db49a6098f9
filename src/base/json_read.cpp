#include "base/json_read.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/decoding_error.h"

namespace ombrel::JSONRead {

using nlohmann::json;

namespace {

bool isPlainName(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (char c : key) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Builds the document from the parser's events with a stack of its own, so that nothing
// recurses, and refuses a value as soon as it would lie too deep.
class Builder {
 public:
  Builder(int maxDepth, std::vector<std::string>* repeatedKeys)
      : maxDepth_(static_cast<std::size_t>(maxDepth)), repeatedKeys_(repeatedKeys) {}

  json take() { return std::move(root_); }

  bool null() { return place(json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(json(value)) != nullptr; }
  bool number_integer(json::number_integer_t value) { return place(json(value)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return place(json(value)) != nullptr; }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return place(json(value)) != nullptr;
  }
  bool string(json::string_t& value) { return place(json(std::move(value))) != nullptr; }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) {
    open_.push_back(Open{place(json::object()), nullptr, nullptr});
    return true;
  }
  bool key(json::string_t& name) {
    Open& object = open_.back();
    auto [slot, added] = object.value->get_ref<json::object_t&>().try_emplace(std::move(name));
    object.key = &slot->first;
    object.member = &slot->second;
    if (!added) repeated();
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(Open{place(json::array()), nullptr, nullptr});
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& error) {
    throw DecodingError(fmt::format("The text isn’t valid JSON: {}", error.what()));
  }

 private:
  // A container being filled: for an object, the member being read.
  struct Open {
    json* value;
    const std::string* key;
    json* member;
  };

  // Puts a value where the next one belongs and gives its place in the document.
  json* place(json&& value) {
    if (open_.size() > maxDepth_) {
      throw DecodingError(fmt::format("The JSON nests deeper than {} levels.", maxDepth_));
    }
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& container = open_.back();
    if (container.value->is_array()) {
      auto& elements = container.value->get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *container.member = std::move(value);
    return container.member;
  }

  // The later value replaces the earlier one, as it would in a plain reader.
  void repeated() {
    *open_.back().member = nullptr;
    std::string where;
    for (const Open& container : open_) {
      if (container.value->is_array()) {
        where += fmt::format("[{}]", container.value->size() - 1);
      } else if (isPlainName(*container.key)) {
        if (!where.empty()) where += '.';
        where += *container.key;
      } else {
        where += fmt::format("[{}]", json(*container.key).dump());
      }
    }
    if (repeatedKeys_ == nullptr) {
      throw DecodingError(fmt::format("The JSON repeats a key in one object: {}.", where));
    }
    repeatedKeys_->push_back(std::move(where));
  }

  std::size_t maxDepth_;
  std::vector<std::string>* repeatedKeys_;
  json root_;
  std::vector<Open> open_;
};

json parseWith(std::string_view text, int maxDepth, std::vector<std::string>* repeatedKeys) {
  Builder builder(maxDepth < 0 ? 0 : maxDepth, repeatedKeys);
  json::sax_parse(text.data(), text.data() + text.size(), &builder);
  return builder.take();
}

}  // namespace

json parse(std::string_view text, int maxDepth) { return parseWith(text, maxDepth, nullptr); }

json parse(std::string_view text, std::vector<std::string>& repeatedKeys, int maxDepth) {
  return parseWith(text, maxDepth, &repeatedKeys);
}

std::optional<json> object(std::string_view text) {
  std::vector<std::string> repeated;
  try {
    json value = parse(text, repeated);
    if (value.is_object()) return value;
  } catch (const DecodingError&) {
  }
  return std::nullopt;
}

const json& member(const json& object, std::string_view key) {
  static const json null;
  if (!object.is_object()) return null;
  auto found = object.find(key);
  return found == object.end() ? null : *found;
}

std::optional<std::int64_t> integer(const json& value) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (!value.is_number_integer()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<std::int64_t> lenientInteger(const json& value) {
  if (!value.is_number_float()) return integer(value);
  // 2^53: below it every whole number has a double of its own.
  constexpr double exactLimit = 9007199254740992.0;
  double number = value.get<double>();
  if (!(std::fabs(number) < exactLimit) || std::trunc(number) != number) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

std::optional<bool> flag(const json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<std::string> text(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::vector<std::string>> texts(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const json& item : value) {
    if (!item.is_string()) return std::nullopt;
    list.push_back(item.get<std::string>());
  }
  return list;
}

void requireObject(const json& value, std::string_view what) {
  if (!value.is_object()) throw DecodingError(std::string(what) + " must be a JSON object.");
}

}  // namespace ombrel::JSONRead
