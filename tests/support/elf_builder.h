// Synthetic ELF images for tests: a header, one program header for a note segment (or a
// section header for a note section) and the notes, each part adjustable so the readers can
// be tried on every shape, broken ones included.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::testing {

struct ElfNote {
  std::string owner = "GNU";
  std::uint32_t type = 3;  // NT_GNU_BUILD_ID
  std::vector<std::uint8_t> descriptor;
};

struct ElfBuilder {
  std::uint8_t fileClass = 2;  // 64-bit
  std::uint8_t byteOrder = 1;  // little-endian
  std::uint16_t type = 2;      // ET_EXEC
  std::uint16_t machine = 62;  // EM_X86_64
  std::vector<ElfNote> notes = {{"GNU", 1, {0, 0, 0, 0}}, {"GNU", 3, buildID(20)}};
  // Where the notes are found: a PT_NOTE program header, or a SHT_NOTE section header.
  bool inSegment = true;
  std::uint64_t noteAlignment = 4;
  // Bytes cut off the end of the image.
  std::size_t cut = 0;

  static std::vector<std::uint8_t> buildID(std::size_t size, std::uint8_t first = 0xA0) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(first + i));
    return bytes;
  }

  std::vector<std::uint8_t> build() const {
    std::vector<std::uint8_t> notesBytes;
    const std::size_t align = noteAlignment == 8 ? 8 : 4;
    auto pad = [&] {
      while (notesBytes.size() % align != 0) notesBytes.push_back(0);
    };
    for (const ElfNote& note : notes) {
      put(notesBytes, 4, note.owner.size() + 1);
      put(notesBytes, 4, note.descriptor.size());
      put(notesBytes, 4, note.type);
      notesBytes.insert(notesBytes.end(), note.owner.begin(), note.owner.end());
      notesBytes.push_back(0);
      pad();
      notesBytes.insert(notesBytes.end(), note.descriptor.begin(), note.descriptor.end());
      pad();
    }
    const std::uint64_t tableOffset = 64;
    const std::uint64_t tableSize = inSegment ? 56 : 64;
    const std::uint64_t notesOffset = tableOffset + tableSize;

    std::vector<std::uint8_t> out = {0x7F, 'E', 'L', 'F', fileClass, byteOrder, 1, 0};
    out.resize(16, 0);
    put(out, 2, type);
    put(out, 2, machine);
    put(out, 4, 1);                            // version
    put(out, 8, 0x401000);                     // entry
    put(out, 8, inSegment ? tableOffset : 0);  // program headers
    put(out, 8, inSegment ? 0 : tableOffset);  // section headers
    put(out, 4, 0);                            // flags
    put(out, 2, 64);                           // header size
    put(out, 2, inSegment ? 56 : 0);           // program header size
    put(out, 2, inSegment ? 1 : 0);            // program headers
    put(out, 2, inSegment ? 0 : 64);           // section header size
    put(out, 2, inSegment ? 0 : 1);            // section headers
    put(out, 2, 0);                            // names section
    if (inSegment) {
      put(out, 4, 4);  // PT_NOTE
      put(out, 4, 4);  // readable
      put(out, 8, notesOffset);
      put(out, 8, 0x400000 + notesOffset);
      put(out, 8, 0x400000 + notesOffset);
      put(out, 8, notesBytes.size());
      put(out, 8, notesBytes.size());
      put(out, 8, noteAlignment);
    } else {
      put(out, 4, 0);  // name
      put(out, 4, 7);  // SHT_NOTE
      put(out, 8, 2);  // allocated
      put(out, 8, 0x400000 + notesOffset);
      put(out, 8, notesOffset);
      put(out, 8, notesBytes.size());
      put(out, 4, 0);
      put(out, 4, 0);
      put(out, 8, noteAlignment);
      put(out, 8, 0);
    }
    out.insert(out.end(), notesBytes.begin(), notesBytes.end());
    out.resize(out.size() + 64, 0xCC);  // code
    out.resize(out.size() - std::min(cut, out.size()));
    return out;
  }

 private:
  static void put(std::vector<std::uint8_t>& out, int width, std::uint64_t value) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
};

}  // namespace ombrel::testing
