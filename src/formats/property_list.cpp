#include "formats/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "formats/text_decoding.h"

namespace ombrel::PropertyList {

namespace {

// Deeper than any real Info.plist; keeps a hostile file from exhausting the stack here.
constexpr int maxDepth = 256;

// The library parses binary lists and frees every list recursively, one call per level of
// nesting; a binary list needs only a few bytes per level, so a bound on the size bounds
// the stack it can use. Real Info.plists are a few kilobytes.
constexpr std::size_t maxBytes = 128 * 1024;

struct FreePlist {
  void operator()(void* node) const { plist_free(node); }
};
struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};
using OwnedText = std::unique_ptr<char, FreeMemory>;

// Texts from the library are taken as UTF-8; anything malformed becomes U+FFFD.
std::string textOf(const char* text) {
  if (text == nullptr) return {};
  return TextDecoding::utf8(std::string_view(text));
}

// The key of a dictionary's item. The library asserts (and so aborts) when it hands out a key
// holding a zero byte, which a damaged binary file can contain, and has no call that gives a
// key's length; its XML form of the key writes the key out whole, so that is read instead and
// a key with a zero byte makes the list unreadable.
std::optional<std::string> keyOf(plist_t item) {
  plist_t key = plist_dict_item_get_key(item);
  if (key == nullptr) return std::nullopt;
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(key, &xml, &length);
  const OwnedText owned(xml);
  if (xml == nullptr) return std::nullopt;
  const std::string_view text(xml, length);
  const auto open = text.find("<key>");
  const auto close = text.rfind("</key>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 5) {
    return std::nullopt;
  }
  const std::string_view escaped = text.substr(open + 5, close - open - 5);
  if (escaped.find('\0') != std::string_view::npos) return std::nullopt;
  // Without a zero byte inside, the library hands the key out safely.
  char* raw = nullptr;
  plist_get_key_val(key, &raw);
  const OwnedText value(raw);
  return textOf(value.get());
}

std::optional<Value> convert(plist_t node, int depth) {
  if (node == nullptr || depth > maxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t flag = 0;
      plist_get_bool_val(node, &flag);
      return Value{flag != 0};
    }
    case PLIST_UINT:
    case PLIST_UID: {
      // The library keeps every integer as 64 unsigned bits; negative ones come back whole.
      std::uint64_t number = 0;
      if (plist_get_node_type(node) == PLIST_UID) {
        plist_get_uid_val(node, &number);
      } else {
        plist_get_uint_val(node, &number);
      }
      return Value{static_cast<std::int64_t>(number)};
    }
    case PLIST_REAL: {
      double number = 0;
      plist_get_real_val(node, &number);
      return Value{number};
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      if (text == nullptr) return Value{std::string()};
      return Value{TextDecoding::utf8(std::string_view(text, static_cast<std::size_t>(length)))};
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return Value{Date{static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6}};
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
      return Value{bytes ? Data(first, first + length) : Data{}};
    }
    case PLIST_ARRAY: {
      Array items;
      const std::uint32_t count = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < count; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return Value{std::move(items)};
    }
    case PLIST_DICT: {
      Dictionary entries;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      const OwnedText iteratorMemory(static_cast<char*>(iterator));
      for (;;) {
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, nullptr, &item);
        if (item == nullptr) break;
        const auto key = keyOf(item);
        if (!key) return std::nullopt;
        auto converted = convert(item, depth + 1);
        if (!converted) return std::nullopt;
        entries.emplace(std::move(*key), std::move(*converted));
      }
      return Value{std::move(entries)};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Value> parse(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > maxBytes) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::uint32_t>(bytes.size()), &root);
  if (root == nullptr) return std::nullopt;
  const std::unique_ptr<void, FreePlist> owned(root);
  return convert(root, 0);
}

}  // namespace ombrel::PropertyList
