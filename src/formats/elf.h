// 64-bit little-endian ELF images, as far as the engine's Linux loader needs reading: the
// file's type and machine, and the build's identity in its GNU build-id note, found through
// the program headers' note segments or, failing those, the section headers' note
// sections. A copy of the image with another build id can be made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "formats/shared_bytes.h"

namespace ombrel {

struct ElfImage {
  static constexpr std::uint16_t typeExecutable = 2;  // ET_EXEC
  static constexpr std::uint16_t typeShared = 3;      // ET_DYN (also position-independent programs)
  static constexpr std::uint16_t machineX86_64 = 62;  // EM_X86_64
  static constexpr std::uint16_t machineAArch64 = 183;
  static constexpr std::uint32_t gnuBuildIDNote = 3;  // NT_GNU_BUILD_ID
  static constexpr std::int64_t headerSize = 64;

  // Byte offsets [start, end) of `data`.
  struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const Range&) const = default;
  };

  SharedBytes data;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
  // The descriptor of the first note named "GNU" of type NT_GNU_BUILD_ID; nullopt when
  // there is none or it is empty.
  std::optional<Range> buildID;

  // Absent when the file cannot be read or is no 64-bit little-endian ELF image whose
  // header and header tables lie inside it.
  static std::optional<ElfImage> read(const std::filesystem::path& path);
  static std::optional<ElfImage> from(SharedBytes data);

  // The build id's bytes.
  std::optional<std::vector<std::uint8_t>> buildIDBytes() const;
  // A copy of `data` with the build id's bytes replaced by `replacement`, which must be as
  // long as the build id; `data` is unchanged.
  std::optional<std::vector<std::uint8_t>> replacingBuildID(
      std::span<const std::uint8_t> replacement) const;
};

}  // namespace ombrel
