// Builds small PE images in memory so the tests can shape each header field and table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes& out, std::size_t at, std::uint32_t value) {
  if (out.size() < at + 2) out.resize(at + 2);
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

inline void putU32(Bytes& out, std::size_t at, std::uint32_t value) {
  putU16(out, at, value & 0xFFFF);
  putU16(out, at + 2, value >> 16);
}

inline void putU64(Bytes& out, std::size_t at, std::uint64_t value) {
  putU32(out, at, static_cast<std::uint32_t>(value));
  putU32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void putBytes(Bytes& out, std::size_t at, const Bytes& bytes) {
  if (out.size() < at + bytes.size()) out.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

inline void putText(Bytes& out, std::size_t at, const std::string& text) {
  putBytes(out, at, Bytes(text.begin(), text.end()));
}

struct PEBuilder {
  struct Section {
    Section(std::string name_, std::uint32_t virtualAddress_, std::uint32_t virtualSize_,
            Bytes data_, std::optional<std::uint32_t> rawSize_ = std::nullopt,
            std::optional<std::uint32_t> rawOffset_ = std::nullopt)
        : name(std::move(name_)),
          virtualAddress(virtualAddress_),
          virtualSize(virtualSize_),
          data(std::move(data_)),
          rawSize(rawSize_),
          rawOffset(rawOffset_) {}

    std::string name;  // up to 8 bytes, stored as given
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    Bytes data;
    std::optional<std::uint32_t> rawSize;    // defaults to the data's size
    std::optional<std::uint32_t> rawOffset;  // defaults to where the data is placed
  };
  struct DirectoryEntry {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
  };

  bool pe32Plus = true;
  std::optional<std::uint16_t> magic;  // overrides the one pe32Plus gives
  std::uint16_t machine = 0x8664;
  std::uint32_t headerOffset = 128;
  std::uint16_t characteristics = 0x0022;
  std::uint64_t imageBase = 0x140000000;
  std::uint16_t subsystem = 3;
  std::uint32_t sizeOfHeaders = 0x400;
  std::uint32_t declaredDirectories = 16;
  std::optional<std::uint16_t> optionalHeaderSize;  // defaults to room for 16 directories
  std::vector<DirectoryEntry> directories = std::vector<DirectoryEntry>(16);
  std::vector<Section> sections;
  std::optional<std::uint16_t> sectionCount;  // overrides the number written
  std::size_t trailingBytes = 0;              // zero bytes after the last section

  std::uint32_t directoryStart() const { return pe32Plus ? 112 : 96; }

  Bytes build() const {
    Bytes out(64, 0);
    out[0] = 'M';
    out[1] = 'Z';
    putU32(out, 60, headerOffset);
    std::size_t pe = headerOffset;
    putU32(out, pe, 0x4550);
    std::uint16_t optionalSize =
        optionalHeaderSize.value_or(static_cast<std::uint16_t>(directoryStart() + 16 * 8));
    std::uint16_t count = sectionCount.value_or(static_cast<std::uint16_t>(sections.size()));
    putU16(out, pe + 4, machine);
    putU16(out, pe + 6, count);
    putU16(out, pe + 20, optionalSize);
    putU16(out, pe + 22, characteristics);

    std::size_t optional = pe + 24;
    Bytes header(std::max<std::size_t>(optionalSize, directoryStart() + 8 * directories.size()), 0);
    putU16(header, 0, magic.value_or(pe32Plus ? 0x20B : 0x10B));
    if (pe32Plus) {
      putU64(header, 24, imageBase);
    } else {
      putU32(header, 28, static_cast<std::uint32_t>(imageBase));
    }
    putU32(header, 60, sizeOfHeaders);
    putU16(header, 68, subsystem);
    putU32(header, directoryStart() - 4, declaredDirectories);
    for (std::size_t i = 0; i < directories.size(); ++i) {
      putU32(header, directoryStart() + 8 * i, directories[i].rva);
      putU32(header, directoryStart() + 8 * i + 4, directories[i].size);
    }
    header.resize(optionalSize);
    putBytes(out, optional, header);

    std::size_t table = optional + optionalSize;
    std::size_t next = std::max<std::size_t>(sizeOfHeaders, table + 40 * sections.size());
    next = (next + 0x1FF) & ~std::size_t{0x1FF};
    std::vector<std::size_t> placed;
    for (const Section& section : sections) {
      placed.push_back(next);
      next = (next + section.data.size() + 0x1FF) & ~std::size_t{0x1FF};
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const Section& section = sections[i];
      std::size_t at = table + 40 * i;
      Bytes name(8, 0);
      std::copy_n(section.name.begin(), std::min<std::size_t>(8, section.name.size()),
                  name.begin());
      putBytes(out, at, name);
      putU32(out, at + 8, section.virtualSize);
      putU32(out, at + 12, section.virtualAddress);
      putU32(out, at + 16,
             section.rawSize.value_or(static_cast<std::uint32_t>(section.data.size())));
      putU32(out, at + 20, section.rawOffset.value_or(static_cast<std::uint32_t>(placed[i])));
    }
    if (out.size() < sizeOfHeaders) out.resize(sizeOfHeaders);
    for (std::size_t i = 0; i < sections.size(); ++i) putBytes(out, placed[i], sections[i].data);
    out.resize(out.size() + trailingBytes);
    return out;
  }
};

// A resource table: types, each with items that have one language and their data.
struct ResourceItem {
  std::uint32_t id = 0;
  std::optional<std::u16string> name;  // a named entry instead of an id
  Bytes data;
};
struct ResourceType {
  ResourceType(std::uint32_t type_, std::vector<ResourceItem> items_,
               std::optional<std::u16string> name_ = std::nullopt)
      : type(type_), items(std::move(items_)), name(std::move(name_)) {}

  std::uint32_t type = 0;
  std::vector<ResourceItem> items;
  std::optional<std::u16string> name;  // a named type entry instead of the id
};

// The bytes of a resource section placed at `base`.
inline Bytes resourceSection(std::uint32_t base, const std::vector<ResourceType>& types) {
  Bytes out;
  auto allocate = [&](std::size_t size) {
    std::size_t at = (out.size() + 3) & ~std::size_t{3};
    out.resize(at + size);
    return at;
  };
  auto nameField = [&](const std::optional<std::u16string>& name, std::uint32_t id) {
    if (!name) return id;
    std::size_t at = allocate(2 + 2 * name->size());
    putU16(out, at, static_cast<std::uint32_t>(name->size()));
    for (std::size_t i = 0; i < name->size(); ++i) putU16(out, at + 2 + 2 * i, (*name)[i]);
    return static_cast<std::uint32_t>(0x80000000u | at);
  };
  auto directory = [&](std::size_t entries) {
    std::size_t at = allocate(16 + 8 * entries);
    putU16(out, at + 14, static_cast<std::uint32_t>(entries));
    return at;
  };
  std::size_t root = directory(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    std::size_t typeDirectory = directory(types[t].items.size());
    putU32(out, root + 16 + 8 * t, nameField(types[t].name, types[t].type));
    putU32(out, root + 16 + 8 * t + 4, static_cast<std::uint32_t>(0x80000000u | typeDirectory));
    for (std::size_t i = 0; i < types[t].items.size(); ++i) {
      const ResourceItem& item = types[t].items[i];
      std::size_t languages = directory(1);
      putU32(out, typeDirectory + 16 + 8 * i, nameField(item.name, item.id));
      putU32(out, typeDirectory + 16 + 8 * i + 4,
             static_cast<std::uint32_t>(0x80000000u | languages));
      std::size_t entry = allocate(16);
      putU32(out, languages + 16, 0x409);
      putU32(out, languages + 20, static_cast<std::uint32_t>(entry));
      std::size_t data = allocate(item.data.size());
      putBytes(out, data, item.data);
      putU32(out, entry, static_cast<std::uint32_t>(base + data));
      putU32(out, entry + 4, static_cast<std::uint32_t>(item.data.size()));
    }
  }
  return out;
}

// A version-information block: its key, value and children, each child aligned to four
// bytes. `valueLength` is in 16-bit units for type 1 and in bytes otherwise.
inline Bytes versionBlock(const std::u16string& key, std::uint16_t type, const Bytes& value,
                          std::uint16_t valueLength, const std::vector<Bytes>& children = {}) {
  Bytes out(6, 0);
  for (char16_t unit : key) putU16(out, out.size(), unit);
  putU16(out, out.size(), 0);
  out.resize((out.size() + 3) & ~std::size_t{3});
  out.insert(out.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    out.resize((out.size() + 3) & ~std::size_t{3});
    out.insert(out.end(), child.begin(), child.end());
  }
  putU16(out, 0, static_cast<std::uint32_t>(out.size()));
  putU16(out, 2, valueLength);
  putU16(out, 4, type);
  return out;
}

inline Bytes utf16Value(const std::u16string& text) {
  Bytes out;
  for (char16_t unit : text) putU16(out, out.size(), unit);
  putU16(out, out.size(), 0);
  return out;
}

// A string of a string table.
inline Bytes versionString(const std::u16string& key, const std::u16string& value) {
  return versionBlock(key, 1, utf16Value(value), static_cast<std::uint16_t>(value.size() + 1));
}

// A whole VS_VERSION_INFO resource with the given string tables.
inline Bytes versionInfo(const std::vector<Bytes>& tables) {
  Bytes fixed(52, 0);
  putU32(fixed, 0, 0xFEEF04BD);
  Bytes strings = versionBlock(u"StringFileInfo", 1, {}, 0, tables);
  Bytes translation = versionBlock(u"VarFileInfo", 1, {}, 0,
                                   {versionBlock(u"Translation", 0, Bytes{9, 4, 0xB0, 4}, 4)});
  return versionBlock(u"VS_VERSION_INFO", 0, fixed, 52, {strings, translation});
}

}  // namespace ombrel::testing
