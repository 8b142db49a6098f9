/*
 * Reads JSON text into a StrictJSON tree and answers typed questions about the result. parse()
 * runs a Parser once over the bytes: document() reads one value, readValueHere() picks a reader by
 * the first byte, and arrays and objects recurse back into it with the depth raised by one. The
 * readers share a single read position, and a nullopt from one is passed straight up, so no
 * partial tree gets out. Numbers stay text until intValue() or anyValue() converts them through
 * wholeNumber().
 */
#include "base/strict_json.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace ombrel {

namespace {

// Compares against ASCII digits directly, so the locale plays no part.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point in one to four bytes: U+20AC takes the three-byte branch and gives E2 82
// AC. The caller must already have ruled out surrogates, which nothing here checks.
void appendUTF8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | (scalar >> 6));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | (scalar >> 12));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (scalar >> 18));
    out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

// One pass over the bytes; every reader gives nullopt on the first fault, and no read goes
// past the end. Recursion is bounded by the depth limit.
class Parser {
 public:
  // Holds only a view, so the bytes must stay alive while parsing. One Parser reads one document,
  // as the position is not reset.
  Parser(std::string_view bytes, int maxDepth) : bytes_(bytes), maxDepth_(maxDepth) {}

  std::optional<StrictJSON> document() {
    std::optional<StrictJSON> value = readValue(0);
    if (!value) return std::nullopt;
    skipWhitespace();
    // White space after the value is fine; any other byte left over refuses the whole input.
    if (position_ != bytes_.size()) return std::nullopt;
    return value;
  }

 private:
  bool atEnd() const { return position_ >= bytes_.size(); }
  // Unchecked access: call it only after atEnd() has been found false.
  char peek() const { return bytes_[position_]; }

  void skipWhitespace() {
    while (!atEnd()) {
      // Exactly the four blanks JSON allows. isspace() would also let vertical tabs and form feeds
      // through.
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  std::optional<StrictJSON> readValue(int depth) {
    // The limit itself is still allowed: with maxDepth 12, a value at depth 12 is read and one at
    // depth 13 is refused.
    if (depth > maxDepth_) return std::nullopt;
    skipWhitespace();
    if (atEnd()) return std::nullopt;
    return readValueHere(depth);
  }

  // The value that starts at the read position, with the depth already checked.
  std::optional<StrictJSON> readValueHere(int depth) {
    // The caller must have skipped white space and made sure that a byte is left.
    switch (peek()) {
      case '"': {
        ++position_;
        std::optional<std::string> text = readString();
        if (!text) return std::nullopt;
        return StrictJSON::string(std::move(*text));
      }
      case '[':
        ++position_;
        return readArray(depth);
      case '{':
        ++position_;
        return readObject(depth);
      case 't':
        if (!readLiteral("true")) return std::nullopt;
        return StrictJSON::boolean(true);
      case 'f':
        if (!readLiteral("false")) return std::nullopt;
        return StrictJSON::boolean(false);
      case 'n':
        if (!readLiteral("null")) return std::nullopt;
        return StrictJSON::null();
      default:
        // Also takes every byte that can start no value, such as "]" or "+", since readNumber()
        // refuses whatever is neither a minus sign nor a digit.
        return readNumber();
    }
  }

  bool readLiteral(std::string_view literal) {
    // substr() shortens itself near the end of the input, so a cut-off "tru" compares unequal
    // instead of reading too far. What follows the literal is left to the caller, which refuses
    // the "x" of "truex".
    if (bytes_.substr(position_, literal.size()) != literal) return false;
    position_ += literal.size();
    return true;
  }

  // Starts after the opening brace. Past a comma the loop insists on another quoted key, which is
  // how a trailing comma gets refused.
  std::optional<StrictJSON> readObject(int depth) {
    StrictJSON::Object members;
    skipWhitespace();
    if (!atEnd() && peek() == '}') {
      ++position_;
      return StrictJSON::object(std::move(members));
    }
    while (true) {
      skipWhitespace();
      if (atEnd() || peek() != '"') return std::nullopt;
      ++position_;
      std::optional<std::string> key = readString();
      if (!key) return std::nullopt;
      skipWhitespace();
      if (atEnd() || peek() != ':') return std::nullopt;
      ++position_;
      std::optional<StrictJSON> value = readValue(depth + 1);
      if (!value) return std::nullopt;
      if (!members.try_emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() == '}') {
        ++position_;
        return StrictJSON::object(std::move(members));
      }
      return std::nullopt;
    }
  }

  // Starts after the opening bracket. After a comma the next element must follow: in "[1,]" the
  // closing bracket reaches readNumber() and fails.
  std::optional<StrictJSON> readArray(int depth) {
    StrictJSON::Array elements;
    skipWhitespace();
    if (!atEnd() && peek() == ']') {
      ++position_;
      return StrictJSON::array(std::move(elements));
    }
    while (true) {
      // The same limit readValue() applies, checked here because elements go straight to
      // readValueHere(). An empty array has already returned, so with maxDepth 1 "[[]]" is
      // accepted while "[[1]]" is refused.
      if (depth + 1 > maxDepth_) return std::nullopt;
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      std::optional<StrictJSON> element = readValueHere(depth + 1);
      if (!element) return std::nullopt;
      elements.push_back(std::move(*element));
      skipWhitespace();
      if (atEnd()) return std::nullopt;
      if (peek() == ',') {
        ++position_;
        continue;
      }
      if (peek() == ']') {
        ++position_;
        return StrictJSON::array(std::move(elements));
      }
      return std::nullopt;
    }
  }

  std::optional<unsigned> readHexUnit() {
    // The subtraction can't wrap, because the position never exceeds the size.
    if (bytes_.size() - position_ < 4) return std::nullopt;
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexDigit(bytes_[position_ + static_cast<std::size_t>(i)]);
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    // Moves on only once all four digits are known to be good.
    position_ += 4;
    return unit;
  }

  // After the opening quote; collects bytes and checks them as UTF-8 at the closing one.
  std::optional<std::string> readString() {
    std::string buffer;
    while (true) {
      if (atEnd()) return std::nullopt;
      char c = peek();
      ++position_;
      if (c == '"') {
        // Checked as a whole at the end because a character of several bytes is collected one byte
        // at a time.
        if (!isValidUTF8(buffer)) return std::nullopt;
        return buffer;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        buffer += c;
        continue;
      }
      if (atEnd()) return std::nullopt;
      char escape = peek();
      ++position_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          buffer += escape;
          break;
        case 'b':
          buffer += '\b';
          break;
        case 'f':
          buffer += '\f';
          break;
        case 'n':
          buffer += '\n';
          break;
        case 'r':
          buffer += '\r';
          break;
        case 't':
          buffer += '\t';
          break;
        case 'u': {
          std::optional<unsigned> unit = readHexUnit();
          if (!unit) return std::nullopt;
          char32_t scalar = *unit;
          if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (!readLiteral("\\u")) return std::nullopt;
            std::optional<unsigned> low = readHexUnit();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            scalar = 0x10000 + (*unit - 0xD800) * 0x400 + (*low - 0xDC00);
          } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            // A low surrogate with no high one before it stands for no character.
            return std::nullopt;
          }
          appendUTF8(buffer, scalar);
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }

  // False when there is not a single digit, which is what refuses "1." and "1e".
  bool readDigits() {
    std::size_t start = position_;
    while (!atEnd() && isDigit(peek())) ++position_;
    return position_ > start;
  }

  std::optional<StrictJSON> readNumber() {
    std::size_t start = position_;
    if (!atEnd() && peek() == '-') ++position_;
    if (atEnd()) return std::nullopt;
    // A leading zero stands alone: in "01" the number ends after the "0", and the leftover "1" is
    // then refused by whoever asked for the value.
    if (peek() == '0') {
      ++position_;
    } else if (!readDigits()) {
      return std::nullopt;
    }
    if (!atEnd() && peek() == '.') {
      ++position_;
      if (!readDigits()) return std::nullopt;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++position_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++position_;
      if (!readDigits()) return std::nullopt;
    }
    // Only the shape has been checked, not the size, so a number too large for any machine type
    // still parses and "1.50" keeps its last zero.
    return StrictJSON::number(std::string(bytes_.substr(start, position_ - start)));
  }

  std::string_view bytes_;
  int maxDepth_;
  // Index of the next unread byte. It only moves forward and stays at or below bytes_.size(),
  // which substr() and the subtraction in readHexUnit() rely on.
  std::size_t position_ = 0;
};

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it can't use, so the end is compared too:
  // "12.5" would otherwise come back as 12. A value past 64 signed bits sets the error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<StrictJSON> StrictJSON::parse(std::string_view bytes, int maxDepth) {
  return Parser(bytes, maxDepth).document();
}

std::optional<bool> StrictJSON::boolValue() const {
  if (const bool* flag = std::get_if<bool>(&value_)) return *flag;
  return std::nullopt;
}

// The pointer leads into this value and is good only while the value lives unchanged.
const std::string* StrictJSON::numberText() const {
  if (const Number* number = std::get_if<Number>(&value_)) return &number->text;
  return nullptr;
}

std::optional<std::int64_t> StrictJSON::intValue() const {
  const std::string* text = numberText();
  if (text == nullptr) return std::nullopt;
  // The shape is checked again because number() accepts any text. The minus sign is set aside for
  // the check only and the conversion sees the full text, so the smallest 64-bit value still fits;
  // "-0" gives 0 and "007" is refused.
  std::string_view digits = *text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
  }
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  return wholeNumber(*text);
}

const StrictJSON* StrictJSON::member(std::string_view key) const {
  const Object* members = objectValue();
  if (members == nullptr) return nullptr;
  // The map compares with std::less<>, so the lookup needs no std::string made from the key.
  auto found = members->find(key);
  return found == members->end() ? nullptr : &found->second;
}

nlohmann::json StrictJSON::anyValue() const {
  using nlohmann::json;
  // The kind follows from which payload is held, so the accessor used in each case can't give null
  // there. Arrays and objects convert their contents by recursion.
  switch (kind()) {
    case Kind::object: {
      json out = json::object();
      for (const auto& [key, member] : *objectValue()) out[key] = member.anyValue();
      return out;
    }
    case Kind::array: {
      json out = json::array();
      for (const StrictJSON& element : *arrayValue()) out.push_back(element.anyValue());
      return out;
    }
    case Kind::string:
      return *stringValue();
    case Kind::number: {
      std::string_view text = *numberText();
      std::string_view digits = text;
      if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
      // Looser than intValue(): leading zeros pass, so a number made from "007" becomes 7, and
      // "+5" becomes 5.
      bool plain = !digits.empty();
      for (char c : digits) plain = plain && isDigit(c);
      // from_chars takes no "+", so it is dropped before the conversion.
      if (plain) {
        if (auto value = wholeNumber(text.starts_with('+') ? text.substr(1) : text)) return *value;
      }
      // Reached by fractions, exponents and integers too large for 64 signed bits:
      // 9223372036854775808 turns into a double, while 1e400 is out of range for one and turns
      // into null.
      double decimal = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), decimal);
      if (error != std::errc() || end != text.data() + text.size()) return nullptr;
      return decimal;
    }
    case Kind::boolean:
      return *boolValue();
    case Kind::null:
      break;
  }
  return nullptr;
}

}  // namespace ombrel
