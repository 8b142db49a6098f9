// A reader of ASN.1 elements in DER's tag-length-value form, with accessors for the few
// universal types code signatures use. Elements point into a shared buffer; nothing is
// copied until a value is asked for, and bad input only ever gives nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "formats/shared_bytes.h"

namespace ombrel::DER {

inline constexpr std::uint8_t sequence = 0x30;
inline constexpr std::uint8_t set = 0x31;
inline constexpr std::uint8_t integer = 0x02;
inline constexpr std::uint8_t octetString = 0x04;
inline constexpr std::uint8_t objectIdentifier = 0x06;
inline constexpr std::uint8_t utcTime = 0x17;
inline constexpr std::uint8_t generalizedTime = 0x18;

// The context-specific identifier octet [number], constructed or primitive; only the low
// five bits of the number are kept.
std::uint8_t contextTag(std::uint8_t number, bool constructed);

struct Element {
  std::uint8_t tag = 0;  // the identifier octet as stored
  SharedBytes bytes;     // the whole buffer the element was read from
  std::int64_t start = 0;
  std::int64_t contentStart = 0;
  std::int64_t end = 0;

  // The first element of the buffer; bytes after it are ignored.
  static std::optional<Element> from(SharedBytes bytes);
  // One element at `offset`, not reaching past `limit` (nor the buffer's end).
  static std::optional<Element> read(const SharedBytes& bytes, std::int64_t offset,
                                     std::int64_t limit);

  bool isConstructed() const { return (tag & 0x20) != 0; }
  // The elements of the content; nullopt for a primitive element or a malformed run.
  std::optional<std::vector<Element>> children() const;
  std::optional<Element> child(std::int64_t index) const;
  // The one element the content holds exactly (explicit tagging).
  std::optional<Element> inner() const;

  std::vector<std::uint8_t> content() const;
  std::vector<std::uint8_t> encoded() const;
  std::vector<std::uint8_t> encoded(std::uint8_t withTag) const;

  std::optional<std::string> objectIdentifier() const;            // dotted text
  std::optional<std::vector<std::uint8_t>> integerBytes() const;  // big-endian, as stored
  std::optional<std::vector<std::uint8_t>> octets() const;
  std::optional<Date> date() const;           // UTCTime or GeneralizedTime
  std::optional<std::string> string() const;  // the character-string types

  bool operator==(const Element&) const = default;

 private:
  std::span<const std::uint8_t> contentSpan() const;
};

// Whole elements from `from` up to exactly `to`; nullopt when any member is malformed.
std::optional<std::vector<Element>> elements(const SharedBytes& bytes, std::int64_t from,
                                             std::int64_t to);

// Dotted text of an OBJECT IDENTIFIER's content octets.
std::optional<std::string> objectIdentifierText(std::span<const std::uint8_t> content);

std::vector<std::uint8_t> encodeLength(std::int64_t count);
std::vector<std::uint8_t> encode(std::uint8_t tag, std::span<const std::uint8_t> content);

}  // namespace ombrel::DER
