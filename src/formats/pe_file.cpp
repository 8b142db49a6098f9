#include "formats/pe_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "formats/byte_reader.h"
#include "formats/text_decoding.h"

namespace ombrel {

namespace {

constexpr std::int64_t kMaximumHeaderOffset = 0x1000000;
constexpr std::size_t kMaximumSections = 96;
constexpr std::size_t kMaximumDirectories = 16;
constexpr std::size_t kMaximumDescriptors = 4096;
constexpr std::int64_t kMaximumNameLength = 256;

}  // namespace

std::shared_ptr<PEFile::Source> PEFile::Source::open(const std::filesystem::path& path) {
  // Non-blocking, so a FIFO named like a program fails instead of waiting for a writer.
  return open(FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)));
}

std::shared_ptr<PEFile::Source> PEFile::Source::open(FileHandle file) {
  if (!file) return nullptr;
  off_t size = ::lseek(file.fd(), 0, SEEK_END);
  if (size < 0) return nullptr;
  std::shared_ptr<Source> source(new Source());
  source->handle_ = file.release();
  source->count_ = static_cast<std::int64_t>(size);
  return source;
}

std::shared_ptr<PEFile::Source> PEFile::Source::inMemory(SharedBytes data) {
  std::shared_ptr<Source> source(new Source());
  source->count_ = static_cast<std::int64_t>(data.size());
  source->data_ = std::move(data);
  return source;
}

PEFile::Source::~Source() {
  if (handle_ >= 0) ::close(handle_);
}

std::vector<std::int64_t> PEFile::Source::cachedPages() const {
  std::vector<std::int64_t> numbers;
  for (const auto& entry : pages_) numbers.push_back(entry.first);
  return numbers;
}

std::optional<SharedBytes> PEFile::Source::page(std::int64_t number) {
  if (auto cached = pages_.find(number); cached != pages_.end()) return cached->second;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pageSize));
  std::size_t filled = 0;
  off_t at = static_cast<off_t>(number * pageSize);
  while (filled < buffer.size()) {
    ssize_t got = ::pread(handle_, buffer.data() + filled, buffer.size() - filled,
                          at + static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytesReadFromFile_ += static_cast<std::int64_t>(filled);
  if (filled == 0) return std::nullopt;
  buffer.resize(filled);
  if (pages_.size() >= maximumPages) pages_.clear();
  SharedBytes stored(std::move(buffer));
  pages_.emplace(number, stored);
  return stored;
}

std::optional<SharedBytes> PEFile::Source::read(std::int64_t offset, std::int64_t count) {
  if (offset < 0 || count < 0 || count > maximumRead || offset > count_ - count) {
    return std::nullopt;
  }
  if (count == 0) return SharedBytes();
  if (data_) {
    return data_->slice(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }

  std::vector<std::uint8_t> out;
  std::int64_t position = offset;
  std::int64_t end = offset + count;
  while (position < end) {
    auto bytes = page(position / pageSize);
    if (!bytes) return std::nullopt;
    auto inPage = static_cast<std::size_t>(position % pageSize);
    if (bytes->size() <= inPage) return std::nullopt;
    std::size_t take = std::min(static_cast<std::size_t>(end - position), bytes->size() - inPage);
    // A read within one page is a view of it; longer reads are put together.
    if (position == offset && take == static_cast<std::size_t>(count)) {
      return bytes->slice(inPage, take);
    }
    if (out.empty()) out.reserve(static_cast<std::size_t>(count));
    out.insert(out.end(), bytes->begin() + inPage, bytes->begin() + inPage + take);
    position += static_cast<std::int64_t>(take);
  }
  return SharedBytes(std::move(out));
}

PEFile::Machine PEFile::machineOf(std::uint16_t word) {
  switch (word) {
    case 0xAA64:
      return MachineARM64{};
    case 0x8664:
      return MachineX64{};
    case 0x014C:
      return MachineX86{};
    default:
      return MachineOther{word};
  }
}

std::string PEFile::machineName(const Machine& machine) {
  if (std::holds_alternative<MachineX86>(machine)) return "x86";
  if (std::holds_alternative<MachineX64>(machine)) return "x64";
  if (std::holds_alternative<MachineARM64>(machine)) return "arm64";
  return fmt::format("other (0x{:04X})", std::get<MachineOther>(machine).word);
}

std::optional<PEFile> PEFile::fromFile(const std::filesystem::path& path) {
  auto source = Source::open(path);
  if (!source) return std::nullopt;
  return fromSource(std::move(source));
}

std::optional<PEFile> PEFile::fromData(SharedBytes data) {
  return fromSource(Source::inMemory(std::move(data)));
}

std::optional<PEFile> PEFile::fromSource(std::shared_ptr<Source> source) {
  if (!source) return std::nullopt;
  auto dosBytes = source->read(0, 64);
  if (!dosBytes) return std::nullopt;
  ByteReader dos{*dosBytes};
  if (dos.u16(0) != 0x5A4D) return std::nullopt;
  std::int64_t headerOffset = *dos.u32(60);
  if (headerOffset < 64 || headerOffset >= kMaximumHeaderOffset) return std::nullopt;

  auto coffBytes = source->read(headerOffset, 24);
  if (!coffBytes) return std::nullopt;
  ByteReader coff{*coffBytes};
  if (coff.u32(0) != 0x4550) return std::nullopt;
  std::uint16_t machineWord = *coff.u16(4);
  std::uint16_t sectionCount = *coff.u16(6);
  std::uint16_t optionalSize = *coff.u16(20);
  std::uint16_t characteristics = *coff.u16(22);

  std::int64_t optionalOffset = headerOffset + 24;
  auto optionalBytes = source->read(optionalOffset, optionalSize);
  if (!optionalBytes) return std::nullopt;
  ByteReader header{*optionalBytes};
  auto magic = header.u16(0);
  if (!magic) return std::nullopt;

  PEFile pe;
  std::int64_t directoryStart = 0;
  if (*magic == 0x20B) {
    pe.is64Bit = true;
    directoryStart = 112;
  } else if (*magic == 0x10B) {
    directoryStart = 96;
  } else {
    return std::nullopt;
  }
  if (header.count() < directoryStart) return std::nullopt;
  pe.imageBase = pe.is64Bit ? *header.u64(24) : *header.u32(28);
  pe.subsystem = *header.u16(68);
  pe.sizeOfHeaders = *header.u32(60);
  std::uint32_t declaredDirectories = *header.u32(directoryStart - 4);

  pe.machine = machineOf(machineWord);

  std::size_t directoryCount = std::min<std::size_t>(
      {declaredDirectories, static_cast<std::size_t>((header.count() - directoryStart) / 8),
       kMaximumDirectories});
  for (std::size_t i = 0; i < directoryCount; ++i) {
    std::int64_t at = directoryStart + static_cast<std::int64_t>(8 * i);
    pe.directories.push_back({*header.u32(at), *header.u32(at + 4), optionalOffset + at});
  }

  if (sectionCount > kMaximumSections) return std::nullopt;
  auto tableBytes = source->read(optionalOffset + optionalSize, std::int64_t{sectionCount} * 40);
  if (!tableBytes) return std::nullopt;
  ByteReader table{*tableBytes};
  for (std::int64_t i = 0; i < sectionCount; ++i) {
    std::int64_t at = i * 40;
    SharedBytes nameBytes = *table.bytes(at, 8);
    auto nameEnd = std::find(nameBytes.begin(), nameBytes.end(), std::uint8_t{0});
    Section section;
    section.name = TextDecoding::utf8(std::span<const std::uint8_t>(
        nameBytes.begin(), static_cast<std::size_t>(nameEnd - nameBytes.begin())));
    section.virtualSize = *table.u32(at + 8);
    section.virtualAddress = *table.u32(at + 12);
    section.rawSize = *table.u32(at + 16);
    section.rawOffset = *table.u32(at + 20);
    pe.sections.push_back(std::move(section));
  }

  pe.isDLL = (characteristics & 0x2000) != 0;
  pe.checksumOffset = headerOffset + 88;
  pe.fileSize = source->count();
  pe.source = std::move(source);
  return pe;
}

std::optional<PEFile::Directory> PEFile::directory(std::size_t index) const {
  if (index >= directories.size() || directories[index].rva == 0) return std::nullopt;
  return directories[index];
}

std::optional<std::int64_t> PEFile::offsetOfRVA(std::uint32_t rva) const {
  for (const Section& section : sections) {
    if (rva < section.virtualAddress) continue;
    std::uint32_t delta = rva - section.virtualAddress;
    if (delta >= std::max(section.virtualSize, section.rawSize)) continue;
    // The first section that spans the RVA decides, even when it has no file data there.
    if (delta >= section.rawSize) return std::nullopt;
    std::int64_t offset = std::int64_t{section.rawOffset} + delta;
    if (offset >= fileSize) return std::nullopt;
    return offset;
  }
  if (rva < sizeOfHeaders && std::int64_t{rva} < fileSize) return std::int64_t{rva};
  return std::nullopt;
}

std::optional<SharedBytes> PEFile::readAtRVA(std::uint32_t rva, std::int64_t count) const {
  auto offset = offsetOfRVA(rva);
  if (!offset) return std::nullopt;
  return read(*offset, count);
}

std::optional<std::string> PEFile::stringAtRVA(std::uint32_t rva) const {
  auto offset = offsetOfRVA(rva);
  if (!offset) return std::nullopt;
  auto bytes = read(*offset, std::min(kMaximumNameLength, fileSize - *offset));
  if (!bytes) return std::nullopt;
  auto end = std::find(bytes->begin(), bytes->end(), std::uint8_t{0});
  if (end == bytes->begin()) return std::nullopt;
  std::string name;
  for (auto it = bytes->begin(); it != end; ++it) {
    if (*it < 0x20 || *it > 0x7E) return std::nullopt;
    name.push_back(static_cast<char>(*it));
  }
  return name;
}

std::vector<std::string> PEFile::importedDLLs() const {
  struct Table {
    std::size_t index;
    std::int64_t descriptorSize;
    std::int64_t nameAt;
    bool isDelayLoad;
  };
  const Table tables[] = {{importDirectory, 20, 12, false}, {delayImportDirectory, 32, 4, true}};

  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Table& table : tables) {
    auto entry = directory(table.index);
    if (!entry) continue;
    auto start = offsetOfRVA(entry->rva);
    if (!start) continue;
    for (std::size_t i = 0; i < kMaximumDescriptors; ++i) {
      auto bytes =
          read(*start + static_cast<std::int64_t>(i) * table.descriptorSize, table.descriptorSize);
      if (!bytes) break;
      ByteReader descriptor{*bytes};
      std::uint32_t nameRVA = *descriptor.u32(table.nameAt);
      if (nameRVA == 0) break;
      if (table.isDelayLoad && (*descriptor.u32(0) & 1) == 0 && nameRVA >= imageBase) {
        // Old delay-load descriptors hold virtual addresses rather than RVAs.
        nameRVA -= static_cast<std::uint32_t>(imageBase);
      }
      auto name = stringAtRVA(nameRVA);
      if (!name) continue;
      std::transform(name->begin(), name->end(), name->begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      });
      if (seen.insert(*name).second) names.push_back(std::move(*name));
    }
  }
  return names;
}

std::vector<std::string> PEFile::exportNames(std::int64_t limit) const {
  if (directories.empty() || directories[exportDirectory].rva == 0) return {};
  auto exportBytes = readAtRVA(directories[exportDirectory].rva, 40);
  if (!exportBytes) return {};
  ByteReader exports{*exportBytes};
  std::uint32_t nameCount = *exports.u32(24);
  std::uint32_t nameTableRVA = *exports.u32(32);
  auto nameTable = offsetOfRVA(nameTableRVA);
  if (!nameTable) return {};
  std::int64_t count = std::min<std::int64_t>(nameCount, std::max<std::int64_t>(limit, 0));
  auto rvaBytes = read(*nameTable, 4 * count);
  if (!rvaBytes) return {};
  ByteReader rvas{*rvaBytes};

  std::vector<std::string> names;
  for (std::int64_t i = 0; i < count; ++i) {
    if (auto name = stringAtRVA(*rvas.u32(4 * i))) names.push_back(std::move(*name));
  }
  return names;
}

}  // namespace ombrel
