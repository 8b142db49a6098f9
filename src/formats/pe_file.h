// A Windows PE/COFF image: the processor it was built for, its section table and data
// directories, the DLLs it imports, the names it exports, and (pe_resources.cpp) its
// version strings and icon. Read from a file through a paged source that never loads more
// than a bounded window of it, or from bytes in memory. Bad input gives nullopt or an
// empty list, never an error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/shared_bytes.h"
#include "platform/file_handle.h"

namespace ombrel {

struct PEFile {
  // Where the image's bytes come from. A file-backed source keeps 64 KiB pages of the file,
  // at most 32 of them, and empties the whole cache when a 33rd is needed. Not thread-safe:
  // one thread at a time per source (and so per PEFile and its copies).
  class Source {
   public:
    static constexpr std::int64_t pageSize = 65536;
    static constexpr std::size_t maximumPages = 32;
    static constexpr std::int64_t maximumRead = 0x4000000;  // 64 MiB

    // Null when the file cannot be opened or its size cannot be found.
    static std::shared_ptr<Source> open(const std::filesystem::path& path);
    // The same over a file the caller opened; the source owns it from then on.
    static std::shared_ptr<Source> open(FileHandle file);
    static std::shared_ptr<Source> inMemory(SharedBytes data);

    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::int64_t count() const { return count_; }
    const std::optional<SharedBytes>& data() const { return data_; }

    // `count` bytes at `offset`; nullopt when they do not lie inside the image, when more
    // than 64 MiB are asked for, or when the file cannot be read.
    std::optional<SharedBytes> read(std::int64_t offset, std::int64_t count);

    // What the cache holds and how much was read from the file in all, for tests and
    // measurements.
    std::vector<std::int64_t> cachedPages() const;
    std::int64_t bytesReadFromFile() const { return bytesReadFromFile_; }

   private:
    Source() = default;
    std::optional<SharedBytes> page(std::int64_t number);

    std::int64_t count_ = 0;
    std::optional<SharedBytes> data_;
    int handle_ = -1;
    std::map<std::int64_t, SharedBytes> pages_;
    std::int64_t bytesReadFromFile_ = 0;
  };

  // The COFF header's machine word: three processors by name, any other word as it is.
  struct MachineX86 {
    bool operator==(const MachineX86&) const = default;
  };
  struct MachineX64 {
    bool operator==(const MachineX64&) const = default;
  };
  struct MachineARM64 {
    bool operator==(const MachineARM64&) const = default;
  };
  struct MachineOther {
    std::uint16_t word = 0;
    bool operator==(const MachineOther&) const = default;
  };
  using Machine = std::variant<MachineX86, MachineX64, MachineARM64, MachineOther>;
  static Machine machineOf(std::uint16_t word);
  // "x86", "x64", "arm64", or "other" followed by the word in hexadecimal (for display).
  static std::string machineName(const Machine& machine);

  struct Section {
    std::string name;
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t rawSize = 0;
    bool operator==(const Section&) const = default;
  };

  struct Directory {
    std::uint32_t rva = 0;  // a file offset for the certificate table
    std::uint32_t size = 0;
    std::int64_t entryOffset = 0;  // file offset of this directory's entry in the header
    bool operator==(const Directory&) const = default;
  };

  // One resource of a type: the id of its name-level entry (0 when named by a string),
  // and the RVA and size of its data.
  struct ResourceLeaf {
    std::uint32_t id = 0;
    bool isNamed = false;
    std::uint32_t dataRVA = 0;
    std::uint32_t size = 0;
    bool operator==(const ResourceLeaf&) const = default;
  };

  static constexpr std::size_t exportDirectory = 0;
  static constexpr std::size_t importDirectory = 1;
  static constexpr std::size_t resourceDirectory = 2;
  static constexpr std::size_t securityDirectory = 4;
  static constexpr std::size_t delayImportDirectory = 13;

  static constexpr std::uint32_t versionResource = 16;
  static constexpr std::uint32_t groupIconResource = 14;
  static constexpr std::uint32_t iconResource = 3;

  Machine machine;
  bool is64Bit = false;
  bool isDLL = false;
  std::uint16_t subsystem = 0;
  std::uint64_t imageBase = 0;
  std::int64_t fileSize = 0;
  std::int64_t checksumOffset = 0;  // file offset of the optional header's CheckSum
  std::vector<Section> sections;
  std::vector<Directory> directories;  // at most 16
  std::uint32_t sizeOfHeaders = 0;
  std::shared_ptr<Source> source;

  static std::optional<PEFile> fromFile(const std::filesystem::path& path);
  static std::optional<PEFile> fromData(SharedBytes data);
  static std::optional<PEFile> fromSource(std::shared_ptr<Source> source);

  // The entry at `index`; nullopt past the table or when its rva is 0.
  std::optional<Directory> directory(std::size_t index) const;
  std::optional<std::int64_t> offsetOfRVA(std::uint32_t rva) const;
  // A printable ASCII name of up to 256 bytes at the RVA.
  std::optional<std::string> stringAtRVA(std::uint32_t rva) const;
  // Lower-cased names from the import and delay-load import tables, each once.
  std::vector<std::string> importedDLLs() const;
  // At most `limit` names of the export table, in the table's order.
  std::vector<std::string> exportNames(std::int64_t limit) const;

  // Resources (pe_resources.cpp).
  std::vector<ResourceLeaf> resources(std::uint32_t type) const;
  // At most 16 MiB at the RVA, copied into a new buffer.
  std::optional<SharedBytes> data(std::uint32_t rva, std::uint32_t size) const;
  // The string table of the version resource, preferring U.S. English ("0409…").
  std::map<std::string, std::string> versionStrings() const;
  // A complete .ico file built from the first group icon.
  std::optional<std::vector<std::uint8_t>> iconData() const;

  bool operator==(const PEFile&) const = default;

 private:
  std::optional<SharedBytes> read(std::int64_t offset, std::int64_t count) const {
    return source->read(offset, count);
  }
  std::optional<SharedBytes> readAtRVA(std::uint32_t rva, std::int64_t count) const;
};

}  // namespace ombrel
