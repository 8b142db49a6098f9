// The default voice input of a bottle: when a game's voice setting is on and the computer's
// default input is a Bluetooth headset, Windows programs record from the built-in microphone.
// The engine's audio driver picks its default inputs from two registry values; this finds the
// driver's identifier of the built-in microphone in the bottle's user.reg and writes it to
// both. Pure functions over values handed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.h"
#include "bottles/registry_file.h"
#include "platform/voice_mic_status.h"

namespace ombrel::WineAudioInput {

inline constexpr std::string_view key =
    "HKEY_CURRENT_USER\\Software\\Wine\\Drivers\\winepulse.drv";

// The built-in microphone's endpoint identifier, when voice input is enabled, the status
// prefers the built-in microphone and user.reg records its device.
std::optional<std::string> defaultInput(bool enabled, const VoiceMicStatus& status,
                                        const std::optional<std::string>& userRegistry);

// "DefaultInput" and then "DefaultVoiceInput", both the identifier; empty without one.
RegistryFile registryFile(const std::optional<std::string>& defaultInput);

// "{0.0.1.00000000}.{" + the GUID in upper case + "}": a capture endpoint.
std::string endpointID(const UUID& guid);

// The "guid" value of the device's section of user.reg.
std::optional<UUID> deviceGUID(std::string_view uid, std::string_view userRegistry);

// "[Software\\Wine\\Drivers\\winepulse.drv\\devices\\1," + the UID with "\", "[" and "]"
// escaped by a backslash + "]" (each separator two backslashes, as user.reg writes keys);
// nothing for an empty UID or one outside printable ASCII.
std::optional<std::string> deviceSection(std::string_view uid);

// Sixteen comma-separated hexadecimal bytes in Windows' GUID layout (three little-endian
// fields, then eight bytes as they are).
std::optional<UUID> guid(std::string_view hex);

}  // namespace ombrel::WineAudioInput
