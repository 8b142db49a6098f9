/*
 * Builds a small Mach-O file in memory, byte by byte: a 32-byte header, the optional load
 * commands, the optional plist, then filler. The commands are gathered in a buffer of their own,
 * because the header states their count and total size before they appear.
 */
#include "support/macho_loader.h"

#include <algorithm>
#include <string_view>

#include "support/test_support.h"

namespace ombrel::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first: 0x01020304 becomes 04 03 02 01.
void putU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Names fill a fixed 16-byte field padded with zeros, so a name must not be longer than 16
// characters.
void putName(Bytes& out, std::string_view name) {
  Bytes field(16, 0);
  std::copy(name.begin(), name.end(), field.begin());
  out.insert(out.end(), field.begin(), field.end());
}

constexpr std::string_view embeddedPlist =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.winehq.wine</string>
<key>CFBundleVersion</key><string>8.0</string>
<key>NSLocalNetworkUsageDescription</key><string>from the engine</string>
<key>NSHighResolutionCapable</key><true/>
</dict></plist>)";

}  // namespace

std::vector<std::uint8_t> LoaderImage::build() const {
  Bytes plist(embeddedPlist.begin(), embeddedPlist.end());
  // Needed before any command is written, since the plist's offset depends on it. With both parts
  // it is 24 + 152 = 176, which puts the plist at byte 32 + 176 = 208.
  std::uint32_t commandsSize = (withUUID ? 24 : 0) + (withPlist ? 72 + 80 : 0);
  Bytes commands;
  if (withUUID) {
    putU32(commands, MachOImage::uuidCommand);
    putU32(commands, 24);
    // Counts up from uuidFill, so the default 0x42 gives bytes 0x42 to 0x51.
    for (int i = 0; i < 16; ++i) commands.push_back(static_cast<std::uint8_t>(uuidFill + i));
  }
  if (withPlist) {
    putU32(commands, MachOImage::segmentCommand64);
    putU32(commands, 72 + 80);
    putName(commands, "__TEXT");
    commands.resize(commands.size() + 40, 0);  // addresses, sizes, protections
    putU32(commands, 1);                       // one section
    putU32(commands, 0);
    putName(commands, "__info_plist");
    putName(commands, "__TEXT");
    commands.resize(commands.size() + 8, 0);  // address
    putU32(commands, static_cast<std::uint32_t>(plist.size()));
    putU32(commands, 0);
    putU32(commands, 32 + commandsSize);  // the plist follows the commands
    commands.resize(commands.size() + 28, 0);
  }
  Bytes out;
  putU32(out, magic);
  putU32(out, static_cast<std::uint32_t>(cpuType));
  putU32(out, 3);  // subtype
  putU32(out, 2);  // an executable
  putU32(out, (withUUID ? 1 : 0) + (withPlist ? 1 : 0));
  putU32(out, commandsSize);
  putU32(out, 0);
  putU32(out, 0);
  out.insert(out.end(), commands.begin(), commands.end());
  if (withPlist) out.insert(out.end(), plist.begin(), plist.end());
  out.resize(out.size() + 64, 0xCC);  // code
  return out;
}

void LoaderImage::writeAsLoader(const std::filesystem::path& engine) const {
  const Bytes bytes = build();
  writeFile(engine / "lib/wine/x86_64-unix/wine",
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace ombrel::testing
