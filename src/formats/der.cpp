#include "formats/der.h"

#include <algorithm>

#include "formats/text_decoding.h"

namespace ombrel::DER {

namespace {

bool isDigit(std::uint8_t octet) { return octet >= '0' && octet <= '9'; }

// Fixed-width decimal digits; nullopt on any other octet.
std::optional<int> digits(std::span<const std::uint8_t> text, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(std::int64_t year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return isLeapYear(year) ? 29 : 28;
    default:
      return 31;
  }
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::optional<Date> parseTime(std::span<const std::uint8_t> text, bool generalized) {
  const std::size_t yearWidth = generalized ? 4 : 2;
  const std::size_t plainLength = yearWidth + 10 + 1;
  if (text.size() < plainLength || text.back() != 'Z') return std::nullopt;

  double fraction = 0;
  if (text.size() > plainLength) {
    if (!generalized) return std::nullopt;
    std::size_t dot = plainLength - 1;
    std::size_t fractionDigits = text.size() - plainLength - 1;
    if (text[dot] != '.' || fractionDigits < 1 || fractionDigits > 9) return std::nullopt;
    auto value = digits(text, dot + 1, fractionDigits);
    if (!value) return std::nullopt;
    double scale = 1;
    for (std::size_t i = 0; i < fractionDigits; ++i) scale *= 10;
    fraction = *value / scale;
  }

  auto year = digits(text, 0, yearWidth);
  auto month = digits(text, yearWidth, 2);
  auto day = digits(text, yearWidth + 2, 2);
  auto hour = digits(text, yearWidth + 4, 2);
  auto minute = digits(text, yearWidth + 6, 2);
  auto second = digits(text, yearWidth + 8, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::int64_t fullYear = *year;
  if (!generalized) fullYear += *year < 50 ? 2000 : 1900;
  if (*month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > daysInMonth(fullYear, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::int64_t seconds =
      daysFromCivil(fullYear, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  return Date::fromUnixSeconds(static_cast<double>(seconds) + fraction);
}

}  // namespace

std::uint8_t contextTag(std::uint8_t number, bool constructed) {
  return static_cast<std::uint8_t>(0x80 | (number & 0x1F) | (constructed ? 0x20 : 0));
}

std::optional<Element> Element::from(SharedBytes bytes) {
  auto size = static_cast<std::int64_t>(bytes.size());
  return read(bytes, 0, size);
}

std::optional<Element> Element::read(const SharedBytes& bytes, std::int64_t offset,
                                     std::int64_t limit) {
  std::int64_t effectiveLimit = std::min(limit, static_cast<std::int64_t>(bytes.size()));
  if (offset < 0 || effectiveLimit - offset < 2) return std::nullopt;
  const std::uint8_t* octets = bytes.data();
  std::uint8_t tag = octets[offset];
  if ((tag & 0x1F) == 0x1F) return std::nullopt;

  std::uint8_t first = octets[offset + 1];
  std::int64_t contentStart = offset + 2;
  std::int64_t length = first;
  if (first >= 0x80) {
    std::int64_t count = first & 0x7F;
    if (count < 1 || count > 4) return std::nullopt;
    if (effectiveLimit - contentStart < count) return std::nullopt;
    length = 0;
    for (std::int64_t i = 0; i < count; ++i) length = (length << 8) | octets[contentStart + i];
    contentStart += count;
  }
  if (effectiveLimit - contentStart < length) return std::nullopt;
  return Element{tag, bytes, offset, contentStart, contentStart + length};
}

std::optional<std::vector<Element>> Element::children() const {
  if (!isConstructed()) return std::nullopt;
  return elements(bytes, contentStart, end);
}

std::optional<Element> Element::child(std::int64_t index) const {
  auto all = children();
  if (!all || index < 0 || index >= static_cast<std::int64_t>(all->size())) return std::nullopt;
  return (*all)[static_cast<std::size_t>(index)];
}

std::optional<Element> Element::inner() const {
  auto element = read(bytes, contentStart, end);
  if (!element || element->end != end) return std::nullopt;
  return element;
}

std::span<const std::uint8_t> Element::contentSpan() const {
  return bytes.span().subspan(static_cast<std::size_t>(contentStart),
                              static_cast<std::size_t>(end - contentStart));
}

std::vector<std::uint8_t> Element::content() const {
  auto span = contentSpan();
  return {span.begin(), span.end()};
}

std::vector<std::uint8_t> Element::encoded() const {
  auto span =
      bytes.span().subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  return {span.begin(), span.end()};
}

std::vector<std::uint8_t> Element::encoded(std::uint8_t withTag) const {
  std::vector<std::uint8_t> out = encoded();
  if (!out.empty()) out[0] = withTag;
  return out;
}

std::optional<std::string> Element::objectIdentifier() const {
  if (tag != DER::objectIdentifier) return std::nullopt;
  return objectIdentifierText(contentSpan());
}

std::optional<std::vector<std::uint8_t>> Element::integerBytes() const {
  if (tag != integer || end == contentStart) return std::nullopt;
  return content();
}

std::optional<std::vector<std::uint8_t>> Element::octets() const {
  if (tag != octetString) return std::nullopt;
  return content();
}

std::optional<Date> Element::date() const {
  if (tag == utcTime) return parseTime(contentSpan(), false);
  if (tag == generalizedTime) return parseTime(contentSpan(), true);
  return std::nullopt;
}

std::optional<std::string> Element::string() const {
  // Each decoder is strict, so a text that decodes stands for exactly the stored octets.
  auto span = contentSpan();
  switch (tag) {
    case 0x0C:
      return TextDecoding::validUTF8(span);
    case 0x12:
    case 0x13:
    case 0x16:
    case 0x1A:
      return TextDecoding::ascii(span);
    case 0x14:
      return TextDecoding::latin1(span);
    case 0x1C:
      return TextDecoding::utf32BEStrict(span);
    case 0x1E:
      return TextDecoding::utf16BEStrict(span);
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<Element>> elements(const SharedBytes& bytes, std::int64_t from,
                                             std::int64_t to) {
  std::vector<Element> out;
  std::int64_t position = from;
  while (position < to) {
    auto element = Element::read(bytes, position, to);
    if (!element) return std::nullopt;
    position = element->end;
    out.push_back(std::move(*element));
  }
  return out;
}

std::optional<std::string> objectIdentifierText(std::span<const std::uint8_t> content) {
  if (content.empty() || content.size() > 64 || (content.back() & 0x80) != 0) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> arcs;
  std::uint64_t value = 0;
  for (std::uint8_t octet : content) {
    if (value >= (std::uint64_t{1} << 56)) return std::nullopt;
    value = value * 128 + (octet & 0x7F);
    if ((octet & 0x80) == 0) {
      arcs.push_back(value);
      value = 0;
    }
  }
  if (arcs.empty()) return std::nullopt;
  std::uint64_t first = arcs.front();
  std::string text;
  if (first < 40) {
    text = "0." + std::to_string(first);
  } else if (first < 80) {
    text = "1." + std::to_string(first - 40);
  } else {
    text = "2." + std::to_string(first - 80);
  }
  for (std::size_t i = 1; i < arcs.size(); ++i) text += "." + std::to_string(arcs[i]);
  return text;
}

std::vector<std::uint8_t> encodeLength(std::int64_t count) {
  if (count < 0) count = 0;
  if (count < 128) return {static_cast<std::uint8_t>(count)};
  std::vector<std::uint8_t> octets;
  for (auto value = static_cast<std::uint64_t>(count); value != 0; value >>= 8) {
    octets.insert(octets.begin(), static_cast<std::uint8_t>(value & 0xFF));
  }
  octets.insert(octets.begin(), static_cast<std::uint8_t>(0x80 + octets.size()));
  return octets;
}

std::vector<std::uint8_t> encode(std::uint8_t tag, std::span<const std::uint8_t> content) {
  std::vector<std::uint8_t> out{tag};
  auto length = encodeLength(static_cast<std::int64_t>(content.size()));
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

}  // namespace ombrel::DER
