// Battle.net's own client configuration in a bottle: hardware acceleration turned off in
// every Windows user's "Battle.net.config", or a minimal file written for the one user when
// there is none. The previous file is kept beside it as "Battle.net.config.ombrel-backup".
// Never fails; the two failure events are the only traces.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {
struct Bottle;
}

namespace ombrel::BattlenetConfig {

inline constexpr std::string_view relativePath = "AppData/Roaming/Battle.net/Battle.net.config";
inline constexpr std::string_view backupSuffix = ".ombrel-backup";
inline constexpr std::string_view defaultContents =
    "{\n    \"Client\": {\n        \"HardwareAcceleration\": \"false\"\n    }\n}\n";
// A configuration file larger than this is no Battle.net configuration.
inline constexpr std::uint64_t readCap = 16'000'000;

// The object the bytes hold (past a UTF-8 byte-order mark); nullopt for anything else.
std::optional<nlohmann::json> parse(std::string_view bytes);
bool isAccelerationOff(const nlohmann::json& object);
bool isAccelerationOff(std::string_view bytes);
// The bytes to write; nullopt when the file is no object or acceleration is already off.
std::optional<std::string> edited(std::string_view bytes);

// The files written, in the order of the sorted user names.
std::vector<std::filesystem::path> apply(const std::filesystem::path& usersFolder);
std::vector<std::filesystem::path> apply(const Bottle& bottle);

}  // namespace ombrel::BattlenetConfig
