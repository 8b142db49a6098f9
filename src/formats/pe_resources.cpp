#include "formats/pe_resources.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "formats/byte_reader.h"
#include "formats/pe_file.h"

namespace ombrel {

namespace {

constexpr std::uint32_t kMaximumResourceSize = 16777216;
constexpr std::size_t kMaximumEntries = 4096;
constexpr std::size_t kMaximumIconImages = 64;
constexpr std::int64_t kMaximumIconBytes = 16777216;
constexpr std::uint32_t kHighBit = 0x80000000;

std::int64_t alignedUp(std::int64_t offset) { return (offset + 3) & ~std::int64_t{3}; }

bool isTrimmed(UChar32 c) {
  auto type = u_charType(c);
  return u_isUWhiteSpace(c) || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// The scalar of the (valid) UTF-8 sequence of `length` bytes at `s`.
UChar32 scalarAt(const std::string& text, std::size_t at, std::size_t length) {
  auto byte = [&](std::size_t i) {
    return static_cast<UChar32>(static_cast<std::uint8_t>(text[i]));
  };
  if (length == 1) return byte(at);
  UChar32 value = byte(at) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  return value;
}

std::size_t sequenceLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Drops white space, line breaks and control characters at both ends of valid UTF-8.
std::string trimmed(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t length = sequenceLength(static_cast<std::uint8_t>(text[start]));
    if (!isTrimmed(scalarAt(text, start, length))) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t lead = end - 1;
    while (lead > start && (static_cast<std::uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
    if (!isTrimmed(scalarAt(text, lead, end - lead))) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

struct VersionWalk {
  ByteReader reader;
  std::vector<PEResources::StringTable> tables;

  void walk(std::int64_t at, std::int64_t limit, int depth, std::vector<std::string>& path) {
    if (depth > 3) return;
    auto length = reader.u16(at);
    if (!length || *length < 6 || at + *length > limit) return;
    std::int64_t blockEnd = at + *length;
    auto valueLength = reader.u16(at + 2);
    auto type = reader.u16(at + 4);
    auto key = reader.utf16String(at + 6, blockEnd);
    if (!valueLength || !type || !key) return;
    std::int64_t valueStart = alignedUp(key->next);

    if (depth == 2 && !path.empty() && path.back() == "StringFileInfo") {
      tables.push_back({key->text, {}});
    }
    if (depth == 3) {
      if (path.size() == 3 && path[1] == "StringFileInfo" && !tables.empty() &&
          !key->text.empty()) {
        std::string value;
        if (*type == 1) {
          if (auto text = reader.utf16String(valueStart, blockEnd)) value = trimmed(text->text);
        }
        tables.back().strings[key->text] = std::move(value);
      }
      return;
    }

    std::int64_t child = alignedUp(valueStart + (*type == 1 ? 2 * *valueLength : *valueLength));
    path.push_back(key->text);
    while (child + 6 <= blockEnd) {
      auto childLength = reader.u16(child);
      if (!childLength || *childLength < 6) break;
      walk(child, blockEnd, depth + 1, path);
      child = alignedUp(child + *childLength);
    }
    path.pop_back();
  }
};

void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

}  // namespace

std::vector<PEResources::StringTable> PEResources::stringTables(
    const SharedBytes& versionResource) {
  VersionWalk walk{ByteReader{versionResource}, {}};
  std::vector<std::string> path;
  walk.walk(0, walk.reader.count(), 0, path);
  return std::move(walk.tables);
}

std::map<std::string, std::string> PEResources::preferredStrings(
    const std::vector<StringTable>& tables) {
  for (const StringTable& table : tables) {
    std::string prefix = table.key.substr(0, 4);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    if (prefix == "0409") return table.strings;
  }
  if (tables.empty()) return {};
  return tables.front().strings;
}

std::vector<PEFile::ResourceLeaf> PEFile::resources(std::uint32_t type) const {
  auto table = directory(resourceDirectory);
  if (directories.size() < 3 || !table) return {};
  const std::uint32_t base = table->rva;

  struct Entry {
    std::uint32_t name;
    std::uint32_t data;
    bool isNamed() const { return (name & kHighBit) != 0; }
    bool leadsToDirectory() const { return (data & kHighBit) != 0; }
    std::uint32_t target() const { return data & ~kHighBit; }
  };
  auto rvaOf = [&](std::uint32_t offset) -> std::optional<std::uint32_t> {
    std::uint64_t rva = std::uint64_t{base} + offset;
    if (rva > 0xFFFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(rva);
  };
  auto readDirectory = [&](std::uint32_t offset, std::size_t most) {
    std::vector<Entry> entries;
    auto rva = rvaOf(offset);
    auto at = rva ? offsetOfRVA(*rva) : std::nullopt;
    if (!at) return entries;
    auto headerBytes = read(*at, 16);
    if (!headerBytes) return entries;
    ByteReader header{*headerBytes};
    std::size_t count = std::min<std::size_t>(std::size_t{*header.u16(12)} + *header.u16(14), most);
    auto entryBytes = read(*at + 16, static_cast<std::int64_t>(count) * 8);
    if (!entryBytes) return entries;
    ByteReader reader{*entryBytes};
    for (std::size_t i = 0; i < count; ++i) {
      auto position = static_cast<std::int64_t>(i) * 8;
      entries.push_back({*reader.u32(position), *reader.u32(position + 4)});
    }
    return entries;
  };

  std::vector<Entry> types = readDirectory(0, kMaximumEntries);
  auto match = std::find_if(types.begin(), types.end(), [&](const Entry& entry) {
    return !entry.isNamed() && entry.name == type && entry.leadsToDirectory();
  });
  if (match == types.end()) return {};

  std::vector<ResourceLeaf> leaves;
  for (const Entry& named : readDirectory(match->target(), kMaximumEntries)) {
    if (!named.leadsToDirectory()) continue;
    std::vector<Entry> languages = readDirectory(named.target(), 1);
    if (languages.empty() || languages.front().leadsToDirectory()) continue;
    auto dataEntryRVA = rvaOf(languages.front().target());
    if (!dataEntryRVA) continue;
    auto dataEntry = readAtRVA(*dataEntryRVA, 16);
    if (!dataEntry) continue;
    ByteReader reader{*dataEntry};
    leaves.push_back(
        {named.isNamed() ? 0 : named.name, named.isNamed(), *reader.u32(0), *reader.u32(4)});
  }
  return leaves;
}

std::optional<SharedBytes> PEFile::data(std::uint32_t rva, std::uint32_t size) const {
  if (size > kMaximumResourceSize) return std::nullopt;
  auto bytes = readAtRVA(rva, size);
  if (!bytes) return std::nullopt;
  // A copy, so the result does not keep a page of the file alive.
  return SharedBytes::copy(bytes->span());
}

std::map<std::string, std::string> PEFile::versionStrings() const {
  auto leaves = resources(versionResource);
  if (leaves.empty()) return {};
  auto bytes = data(leaves.front().dataRVA, leaves.front().size);
  if (!bytes) return {};
  return PEResources::preferredStrings(PEResources::stringTables(*bytes));
}

std::optional<std::vector<std::uint8_t>> PEFile::iconData() const {
  auto groups = resources(groupIconResource);
  if (groups.empty()) return std::nullopt;
  auto groupBytes = data(groups.front().dataRVA, groups.front().size);
  if (!groupBytes) return std::nullopt;
  ByteReader group{*groupBytes};
  auto count = group.u16(4);
  if (group.u16(0) != 0 || group.u16(2) != 1 || !count || *count < 1) return std::nullopt;

  std::map<std::uint32_t, ResourceLeaf> images;
  for (const ResourceLeaf& leaf : resources(iconResource)) {
    if (!leaf.isNamed) images.emplace(leaf.id, leaf);
  }

  struct Taken {
    SharedBytes header;
    SharedBytes bytes;
  };
  std::vector<Taken> taken;
  std::int64_t total = 0;
  std::size_t entries = std::min<std::size_t>(*count, kMaximumIconImages);
  for (std::size_t j = 0; j < entries; ++j) {
    std::int64_t at = 6 + 14 * static_cast<std::int64_t>(j);
    auto header = group.bytes(at, 8);
    auto id = group.u16(at + 12);
    if (!header || !id) continue;
    auto image = images.find(*id);
    if (image == images.end() || image->second.size > kMaximumResourceSize) continue;
    if (total + image->second.size > kMaximumIconBytes) continue;
    auto bytes = data(image->second.dataRVA, image->second.size);
    if (!bytes) continue;
    total += image->second.size;
    taken.push_back({*header, std::move(*bytes)});
  }
  if (taken.empty()) return std::nullopt;

  std::vector<std::uint8_t> icon;
  putU16(icon, 0);
  putU16(icon, 1);
  putU16(icon, static_cast<std::uint32_t>(taken.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * taken.size());
  for (const Taken& image : taken) {
    icon.insert(icon.end(), image.header.begin(), image.header.end());
    putU32(icon, static_cast<std::uint32_t>(image.bytes.size()));
    putU32(icon, offset);
    offset += static_cast<std::uint32_t>(image.bytes.size());
  }
  for (const Taken& image : taken) icon.insert(icon.end(), image.bytes.begin(), image.bytes.end());
  return icon;
}

}  // namespace ombrel
