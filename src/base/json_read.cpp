/*
 * Parses JSON text into an nlohmann document and reads single values out of it, checking their
 * kind first. Parsing takes up to two passes: QuickReader scans the text and sends events to a
 * Builder, and when it gives up or the Builder throws, the library's full parser starts over with
 * a new Builder. The Builder assembles the tree, limits the depth and notices repeated keys, so
 * both passes follow the same rules. The value readers keep no state and work on any document,
 * however it was parsed.
 */
#include "base/json_read.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/decoding_error.h"

namespace ombrel::JSONRead {

using nlohmann::json;

namespace {

// Decides whether a key can stand bare in a reported place. A key such as steam:620, an empty key
// or one starting with a digit fails here and is written quoted in brackets instead.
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
  // maxDepth must not be negative, since the cast would turn it into a huge limit; parseWith
  // clamps it first. A null repeatedKeys makes a repeated key an error instead of a note.
  Builder(int maxDepth, std::vector<std::string>* repeatedKeys)
      : maxDepth_(static_cast<std::size_t>(maxDepth)), repeatedKeys_(repeatedKeys) {}

  // Moves the document out, so it is called once, after a pass that succeeded.
  json take() { return std::move(root_); }

  bool null() { return place(json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(json(value)) != nullptr; }
  bool number_integer(json::number_integer_t value) { return place(json(value)) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return place(json(value)) != nullptr; }
  bool number_float(json::number_float_t value, const json::string_t&) {
    return place(json(value)) != nullptr;
  }
  // Takes the text by moving it, which leaves the caller's buffer unspecified; QuickReader clears
  // its own buffer before each string.
  bool string(json::string_t& value) { return place(json(std::move(value))) != nullptr; }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) {
    // place() runs before the push, so the container is checked and stored at its parent's level.
    // The pointer kept here stays valid because a parent array grows only after this child has
    // been closed and popped.
    open_.push_back(Open{place(json::object()), nullptr, nullptr});
    return true;
  }
  bool key(json::string_t& name) {
    Open& object = open_.back();
    // try_emplace keeps the existing slot when the key is already there, so a repeated key is
    // detected and its value then overwritten in place.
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
    // Throwing here, as place() does for excess depth, means a failed full parse never returns
    // normally, so parseWith needs no check of sax_parse's result.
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
    // The number of open containers is the depth of the new value. With a limit of 1, [[1]] places
    // the outer array at 0 and the inner one at 1, then refuses the number at 2.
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
      // The element being filled is already in its array, so its index is size() - 1. A title
      // repeated in the third object under entries gives entries[2].title.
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

  // repeatedKeys_ belongs to the caller. open_ lists the unfinished containers from outermost to
  // innermost, with pointers into root_, so the Builder must stay where it is while parsing.
  std::size_t maxDepth_;
  std::vector<std::string>* repeatedKeys_;
  json root_;
  std::vector<Open> open_;
};

// A quick reading of the texts the app writes itself: plain ASCII or well-formed UTF-8
// strings with the short escapes, whole numbers that surely fit, decimals, no byte-order
// mark. It hands the builder the very events the full parser would, and gives up (false) on
// anything else, damage included, for the full parser to decide and word: so what is
// accepted, refused and built stays the full parser's.
class QuickReader {
 public:
  QuickReader(std::string_view text, Builder& builder) : text_(text), builder_(builder) {}

  // The outer loop reads one value; the inner loop handles what follows it. For {"a":[1]} the
  // stack grows to { and [, the 1 is read, then ] and } empty the stack and the end of the text
  // gives true. After false the builder may hold half a document and must be discarded.
  bool read() {
    std::vector<char> open;
    skipSpace();
    while (true) {
      // A value starts here.
      if (at_ >= text_.size()) return false;
      const char c = text_[at_];
      if (c == '{' || c == '[') {
        ++at_;
        skipSpace();
        if (c == '{') {
          // The library's marker for an unknown element count, as its own text parser passes it;
          // Builder ignores the count.
          builder_.start_object(static_cast<std::size_t>(-1));
          // An empty container is closed at once and never enters the stack, because past this
          // point a member or element is required.
          if (peek() == '}') {
            ++at_;
            builder_.end_object();
          } else {
            open.push_back('{');
            if (!member()) return false;
            continue;
          }
        } else {
          builder_.start_array(static_cast<std::size_t>(-1));
          if (peek() == ']') {
            ++at_;
            builder_.end_array();
          } else {
            open.push_back('[');
            continue;
          }
        }
      } else if (c == '"') {
        if (!string()) return false;
        builder_.string(text_buffer_);
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (!number()) return false;
      } else if (!literal()) {
        return false;
      }
      // After a value: the next member or element, or the ends of containers.
      while (true) {
        skipSpace();
        // A finished top-level value must end the text; anything but whitespace after it leaves
        // the decision to the full parser.
        if (open.empty()) return at_ == text_.size();
        const char next = peek();
        const char closer = open.back() == '{' ? '}' : ']';
        if (next == closer) {
          ++at_;
          open.pop_back();
          if (closer == '}') {
            builder_.end_object();
          } else {
            builder_.end_array();
          }
          continue;
        }
        if (next != ',') return false;
        ++at_;
        skipSpace();
        // A comma must be followed by another member, so {"a":1,} fails here. [1,] fails at the
        // top of the outer loop, since no value starts with ].
        if (open.back() == '{' && !member()) return false;
        break;
      }
    }
  }

 private:
  // Gives a null character at the end of the text, which matches no token, so callers need no
  // separate bounds check.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  // A key and its colon, leaving the reader at the member's value.
  bool member() {
    if (peek() != '"' || !string()) return false;
    builder_.key(text_buffer_);
    skipSpace();
    if (peek() != ':') return false;
    ++at_;
    skipSpace();
    return true;
  }

  bool literal() {
    for (std::string_view word : {"true", "false", "null"}) {
      // What follows the word isn't checked here: truex passes, then fails in read() because x is
      // neither a comma, a closer nor the end.
      if (text_.substr(at_, word.size()) != word) continue;
      at_ += word.size();
      if (word == "null") {
        builder_.null();
      } else {
        builder_.boolean(word == "true");
      }
      return true;
    }
    return false;
  }

  // The string at the reader's quote into text_buffer_.
  bool string() {
    text_buffer_.clear();
    ++at_;
    // run marks the first byte not yet copied, so plain stretches are appended in one piece at an
    // escape or at the closing quote.
    std::size_t run = at_;
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        text_buffer_.append(text_, run, at_ - run);
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte == '\\') {
        text_buffer_.append(text_, run, at_ - run);
        if (at_ + 1 >= text_.size()) return false;
        const char escaped = text_[at_ + 1];
        switch (escaped) {
          case '"': case '\\': case '/': text_buffer_ += escaped; break;
          case 'b': text_buffer_ += '\b'; break;
          case 'f': text_buffer_ += '\f'; break;
          case 'n': text_buffer_ += '\n'; break;
          case 'r': text_buffer_ += '\r'; break;
          case 't': text_buffer_ += '\t'; break;
          default: return false;
        }
        at_ += 2;
        run = at_;
        continue;
      }
      if (byte < 0x80) {
        ++at_;
        continue;
      }
      const std::size_t length = sequenceLength(at_);
      if (length == 0) return false;
      at_ += length;
    }
    return false;
  }

  // The length of the well-formed UTF-8 sequence at `from`, or 0.
  std::size_t sequenceLength(std::size_t from) const {
    const auto byte = [&](std::size_t i) {
      // A byte past the end reads as 0, which lies outside every continuation range, so a sequence
      // cut off by the end of the text is refused.
      return from + i < text_.size() ? static_cast<unsigned char>(text_[from + i]) : 0;
    };
    const auto within = [](unsigned char b, unsigned char low, unsigned char high) {
      return b >= low && b <= high;
    };
    const unsigned char lead = byte(0);
    if (within(lead, 0xC2, 0xDF)) return within(byte(1), 0x80, 0xBF) ? 2 : 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    // Some leads narrow the second byte: E0 and F0 to exclude overlong forms, ED to exclude
    // surrogates, F4 to stay within U+10FFFF. E2 82 AC gives 3, while ED A0 80 gives 0 because A0
    // is above 9F.
    if (lead == 0xE0) {
      low = 0xA0, length = 3;
    } else if (within(lead, 0xE1, 0xEC) || within(lead, 0xEE, 0xEF)) {
      length = 3;
    } else if (lead == 0xED) {
      high = 0x9F, length = 3;
    } else if (lead == 0xF0) {
      low = 0x90, length = 4;
    } else if (within(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      high = 0x8F, length = 4;
    } else {
      return 0;
    }
    if (!within(byte(1), low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i)
      if (!within(byte(i), 0x80, 0xBF)) return 0;
    return length;
  }

  bool digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

  bool number() {
    const std::size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (!digit()) return false;
    // A leading zero stands alone: in 012 the number ends after 0, and read() then gives up at the
    // 1.
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (digit()) ++at_;
    }
    const std::size_t digits = at_ - start - (negative ? 1 : 0);
    bool whole = true;
    if (peek() == '.') {
      whole = false;
      ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      whole = false;
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (whole) {
      // Short enough that it surely fits; longer ones are the full parser's.
      if (digits > (negative ? 18u : 19u)) return false;
      std::uint64_t value = 0;
      for (const char* c = first + (negative ? 1 : 0); c != last; ++c)
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
      // Negative numbers are stored as signed and the others as unsigned, the same split the full
      // parser makes.
      if (negative) {
        builder_.number_integer(-static_cast<json::number_integer_t>(value));
      } else {
        builder_.number_unsigned(value);
      }
      return true;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number out of a double's range, such as 1e400, goes to the full parser.
    if (error != std::errc() || end != last || !std::isfinite(value)) return false;
    static const json::string_t unused;
    builder_.number_float(value, unused);
    return true;
  }

  // at_ is the next unread byte and only moves forward, so a reader serves for one pass.
  std::string_view text_;
  Builder& builder_;
  std::size_t at_ = 0;
  json::string_t text_buffer_;
};

json parseWith(std::string_view text, int maxDepth, std::vector<std::string>* repeatedKeys) {
  // Remembers how many entries the caller's list already held, so that only those added by an
  // abandoned quick pass are removed.
  const std::size_t repeatedBefore = repeatedKeys ? repeatedKeys->size() : 0;
  try {
    // A negative limit counts as 0, which admits just a lone scalar or an empty container.
    Builder builder(maxDepth < 0 ? 0 : maxDepth, repeatedKeys);
    if (QuickReader(text, builder).read()) return builder.take();
  } catch (const DecodingError&) {
    // The full parser words it.
  }
  // Without this, a key noted before the quick pass gave up would be listed twice, as the second
  // pass reads from the start again.
  if (repeatedKeys) repeatedKeys->resize(repeatedBefore);
  Builder builder(maxDepth < 0 ? 0 : maxDepth, repeatedKeys);
  json::sax_parse(text.data(), text.data() + text.size(), &builder);
  return builder.take();
}

}  // namespace

json parse(std::string_view text, int maxDepth) { return parseWith(text, maxDepth, nullptr); }

json parse(std::string_view text, std::vector<std::string>& repeatedKeys, int maxDepth) {
  return parseWith(text, maxDepth, &repeatedKeys);
}

// The repeated keys are collected only so that they don't throw, then dropped. Errors other than
// DecodingError still reach the caller.
std::optional<json> object(std::string_view text) {
  std::vector<std::string> repeated;
  try {
    json value = parse(text, repeated);
    if (value.is_object()) return value;
  } catch (const DecodingError&) {
  }
  return std::nullopt;
}

// Returns a reference, either into the given object or to a shared null. It must not outlive the
// object, so don't keep the result of a call on a temporary.
const json& member(const json& object, std::string_view key) {
  static const json null;
  if (!object.is_object()) return null;
  auto found = object.find(key);
  return found == object.end() ? null : *found;
}

std::optional<std::int64_t> integer(const json& value) {
  // Unsigned comes first because the library counts unsigned numbers as integers too, and reading
  // 9223372036854775808 as signed would wrap.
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
  // The negated comparison also turns away NaN, and the limit keeps the cast in range. 6.2e2 gives
  // 620; 16.5 fails the trunc test.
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

// One element of another kind rejects the whole list, while an empty list gives an empty vector,
// distinct from nullopt.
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
