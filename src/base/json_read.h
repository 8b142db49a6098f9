// Reading stored JSON values of a known kind. Every reader checks the kind first and gives
// nullopt for a value of another kind, null included, so that callers decide what a missing
// or unreadable value means.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::JSONRead {

// The value under `key`; null when the key is missing or `object` is no object, so that
// both read as absent.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

// A whole number that fits in 64 signed bits; nullopt for a fraction or a larger number.
std::optional<std::int64_t> integer(const nlohmann::json& value);

std::optional<bool> flag(const nlohmann::json& value);

std::optional<std::string> text(const nlohmann::json& value);

// nullopt unless the value is a list and every element is a text.
std::optional<std::vector<std::string>> texts(const nlohmann::json& value);

// Throws DecodingError "<what> must be a JSON object." unless the value is one.
void requireObject(const nlohmann::json& value, std::string_view what);

}  // namespace ombrel::JSONRead
