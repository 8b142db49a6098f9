// Parsing JSON text and reading stored JSON values of a known kind. Every JSON text the app
// reads goes through parse(), so that one nesting limit holds everywhere and repeated keys
// never pass unnoticed. Every value reader checks the kind first and gives nullopt for a
// value of another kind, null included, so that callers decide what a missing or
// unreadable value means.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::JSONRead {

// Deeper input is damaged input: no file of the app comes near it, and every reader of a
// document may walk it recursively.
inline constexpr int maximumDepth = 256;

// The one JSON document the text holds, with nothing but whitespace after it. The document
// itself lies at depth 0 and every member or element one deeper than its container; a value
// deeper than `maxDepth` is refused while parsing, before anything of it is built. Throws
// DecodingError for anything else, and for a key repeated in one object.
nlohmann::json parse(std::string_view text, int maxDepth = maximumDepth);

// The same, but a repeated key keeps its last value, as a plain JSON reader does, and the
// place of each repetition is appended to `repeatedKeys` in reading order: `entries`,
// `settings["steam:620"]`, `entries[2].title`.
nlohmann::json parse(std::string_view text, std::vector<std::string>& repeatedKeys,
                     int maxDepth = maximumDepth);

// The document when the text is one JSON object within the nesting limit, a repeated key
// keeping its last value; nullopt for anything else. For files read leniently, where a
// damaged file simply reads as absent.
std::optional<nlohmann::json> object(std::string_view text);

// The value under `key`; null when the key is missing or `object` is no object, so that
// both read as absent.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// A whole number written as a plain integer (no fraction or exponent) that fits in 64
// signed bits; nullopt for anything else. For files whose rules demand plain integers.
std::optional<std::int64_t> integer(const nlohmann::json& value);

// A whole number that fits in 64 signed bits, also when it is written with a fraction or an
// exponent (16.0, 6.2e2), as a JSON decoder reads integers. A fraction that isn't zero, and
// a written number too large for a double to hold every whole number exactly (2^53 and
// beyond, so it may have named another one), give nullopt: nothing is truncated or wrapped.
std::optional<std::int64_t> lenientInteger(const nlohmann::json& value);

std::optional<bool> flag(const nlohmann::json& value);

std::optional<std::string> text(const nlohmann::json& value);

// nullopt unless the value is a list and every element is a text.
std::optional<std::vector<std::string>> texts(const nlohmann::json& value);

// Throws DecodingError "<what> must be a JSON object." unless the value is one.
void requireObject(const nlohmann::json& value, std::string_view what);

}  // namespace ombrel::JSONRead
