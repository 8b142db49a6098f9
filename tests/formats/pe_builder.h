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

}  // namespace ombrel::testing
