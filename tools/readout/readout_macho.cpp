// ombrel-inspect for Mac programs: a thin 64-bit Mach-O image's CPU, UUID, load commands
// and embedded Info.plist.
#include <fmt/format.h>

#include "formats/macho.h"
#include "readout/readout.h"

namespace ombrel::readout {

namespace {

// Gives known CPU types a short name and any other its number in hex. The cast to unsigned matters
// because the type is signed: -1 prints as 0xffffffff, where the signed value would print with a
// minus sign.
std::string cpuName(std::int32_t cpu) {
  if (cpu == MachOImage::cpuTypeX86_64) return "x86_64";
  if (cpu == MachOImage::cpuTypeARM64) return "arm64";
  return fmt::format("0x{:08x}", static_cast<std::uint32_t>(cpu));
}

// Turns a property list value into JSON by visiting whichever type it holds; arrays and
// dictionaries call back into this function for each item, so the recursion goes as deep as the
// nesting. JSON has no date or raw byte type, so these two become one-key objects, which keeps
// them apart from plain strings.
nlohmann::json plistJSON(const PropertyList::Value& value) {
  struct Visitor {
    nlohmann::json operator()(bool flag) const { return flag; }
    nlohmann::json operator()(std::int64_t number) const { return number; }
    nlohmann::json operator()(double number) const { return number; }
    nlohmann::json operator()(const std::string& text) const { return text; }
    nlohmann::json operator()(const Date& date) const { return {{"date", date.iso8601()}}; }
    nlohmann::json operator()(const PropertyList::Data& data) const {
      std::string hex;
      // Two digits for each byte, zero-padded, so the bytes 0a and ff give "0aff" and the text is
      // twice as long as the data.
      for (const std::uint8_t byte : data) hex += fmt::format("{:02x}", byte);
      return {{"data", hex}};
    }
    nlohmann::json operator()(const PropertyList::Array& items) const {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& item : items) out.push_back(plistJSON(item));
      return out;
    }
    nlohmann::json operator()(const PropertyList::Dictionary& entries) const {
      // Starting from an explicit object makes an empty dictionary print as {} and not as null.
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, item] : entries) out[key] = plistJSON(item);
      return out;
    }
  };
  return std::visit(Visitor{}, value.value);
}

std::optional<nlohmann::json> readMachO(const std::filesystem::path& path, const Options&) {
  const auto image = MachOImage::read(path);
  if (!image) return std::nullopt;
  nlohmann::json commands = nlohmann::json::array();
  for (const auto& command : image->loadCommands) {
    commands.push_back({{"command", fmt::format("0x{:x}", command.command)},
                        {"offset", command.offset},
                        {"size", command.size}});
  }
  const auto uuid = image->uuid();
  const auto uuidOffset = image->uuidOffset();
  const auto plist = image->infoPlist();
  // Stays null when the image has no readable Info.plist, so the "infoPlist" key is present either
  // way.
  nlohmann::json plistOut;
  if (plist) plistOut = plistJSON(PropertyList::Value{*plist});
  return nlohmann::json{
      {"cpuType", cpuName(image->cpuType)},
      {"fileType", image->fileType},
      {"uuid", uuid ? nlohmann::json(uuid->lowercasedText()) : nlohmann::json()},
      {"uuidOffset", uuidOffset ? nlohmann::json(*uuidOffset) : nlohmann::json()},
      {"loadCommands", commands},
      {"infoPlistBytes", image->infoPlistData() ? image->infoPlistData()->size() : 0},
      {"infoPlist", plistOut}};
}

// The variable exists so that the call runs during static initialisation, before main. Readers
// with a higher number are asked first, and one that returns nullopt leaves the file to the
// others.
const bool registered = registerFormat({"macho", 20, readMachO});

}  // namespace

}  // namespace ombrel::readout
