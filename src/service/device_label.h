// The machine's model name for run cards, and the app's version text. The model comes from
// the firmware's own words (DMI, or a device tree's model), never from the host name, which
// people set to their own names and which would travel on shared cards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace ombrel {

namespace DeviceLabel {

// Where the label is read; tests point `root` at a folder of their own.
struct Sources {
  std::filesystem::path root = "/";
  // The kernel's machine word (uname); nullopt when unknown.
  std::function<std::optional<std::string>()> machine;
};

// The word used when nothing names the machine: a build setting.
std::string fallback();

// DMI's product_name, else the device tree's model.
std::optional<std::string> productName(const Sources& sources);
// DMI's product_family, else the machine word.
std::optional<std::string> hardwareModel(const Sources& sources);
// The first of productName, hardwareModel and fallback; never empty. Read afresh each call.
std::string current(const Sources& sources);
std::string current();

// The bytes before the first zero byte, decoded as UTF-8 (bad sequences as U+FFFD), line
// breaks turned into single spaces, horizontal blanks trimmed; nullopt when nothing is left.
std::optional<std::string> cleaned(std::span<const std::uint8_t> bytes);

}  // namespace DeviceLabel

using InfoDictionary = std::map<std::string, std::string>;

// The app's version facts from the build settings: "CFBundleShortVersionString" and
// "CFBundleVersion".
std::optional<InfoDictionary> mainBundleInfo();

// The short version, " (", the build, ")"; an absent value counts as empty.
std::string appVersionText(const std::optional<InfoDictionary>& info);

}  // namespace ombrel
