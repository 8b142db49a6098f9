// Opening a large program and reading its imports and version strings: how long it takes,
// and how little of the file the paged source reads to do it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "formats/byte_reader.h"
#include "formats/pe_file.h"

namespace {

namespace fs = std::filesystem;
using ombrel::PEFile;

// 512 MiB, or 0x20000000: a whole number of 4 KiB pages and of the 1 MiB blocks the filler is
// written in, so raw offsets moved by it keep their alignment.
constexpr std::uint32_t kPaddingSize = 512u * 1024 * 1024;

// Walks up from each start in turn and returns the first hit, so OMBREL_SOURCE_DIR wins over the
// working directory, and that over the executable's folder. The root directory itself is not
// tried. A failed readlink gives an empty path, which the loop skips.
std::optional<fs::path> findFixture() {
  std::vector<fs::path> starts;
  if (const char* source = std::getenv("OMBREL_SOURCE_DIR")) starts.emplace_back(source);
  starts.push_back(fs::current_path());
  std::error_code error;
  starts.push_back(fs::read_symlink("/proc/self/exe", error).parent_path());
  for (fs::path dir : starts) {
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      fs::path candidate = dir / "tests" / "fixtures" / "pe" / "game.exe";
      if (fs::exists(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

// Stores the value little-endian, as PE headers do: 0x40000040 becomes 40 00 00 40. Nothing checks
// the range, so the caller must leave four bytes after `at`.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writes the program with a section of `padding` bytes inserted before its resources, the
// way a game's code and data sit between its headers and its .rsrc.
bool writePadded(const fs::path& from, const fs::path& to, std::uint32_t padding) {
  std::ifstream in(from, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ombrel::ByteReader reader{ombrel::SharedBytes(bytes)};
  auto pe = PEFile::fromData(reader.data);
  if (!pe || pe->sections.empty()) return false;
  std::uint32_t header = *reader.u32(60);
  std::uint16_t count = *reader.u16(header + 6);
  std::uint16_t optionalSize = *reader.u16(header + 20);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header; each entry takes 40 bytes.
  std::size_t table = header + 24 + optionalSize;
  std::size_t newEntry = table + 40 * count;
  // The new entry is written in place, with nothing moved to make room, so it has to fit within
  // the headers or it would overwrite section data.
  if (newEntry + 40 > pe->sizeOfHeaders) return false;

  // Without a .rsrc section the padding goes at the end of the file.
  std::uint32_t insertAt = static_cast<std::uint32_t>(bytes.size());
  std::uint32_t endOfImage = 0;
  for (const auto& section : pe->sections) {
    if (section.name == ".rsrc") insertAt = section.rawOffset;
    // Rounds each section's end up to a 4 KiB page: 0x3000 + 0x1234 = 0x4234 becomes 0x5000.
    endOfImage =
        std::max(endOfImage, (section.virtualAddress + section.virtualSize + 0xFFF) & ~0xFFFu);
  }
  // Only raw file offsets move. Virtual addresses stay, so the addresses that imports and
  // resources refer to still hold.
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t raw = table + 40 * i + 20;
    std::uint32_t offset = *reader.u32(static_cast<std::int64_t>(raw));
    if (offset >= insertAt) put32(bytes, raw, offset + padding);
  }
  std::memcpy(bytes.data() + newEntry, ".pad\0\0\0\0", 8);
  put32(bytes, newEntry + 8, padding);
  // In memory the padding comes after every existing section, though in the file it sits before
  // the resources.
  put32(bytes, newEntry + 12, endOfImage);
  put32(bytes, newEntry + 16, padding);
  put32(bytes, newEntry + 20, insertAt);
  put32(bytes, newEntry + 36, 0x40000040);  // initialised, readable data
  bytes[header + 6] = static_cast<std::uint8_t>(count + 1);
  put32(bytes, header + 24 + 56, endOfImage + padding);  // SizeOfImage

  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), insertAt);
  // Real bytes are written, a block at a time, so the file has no hole and the padding is never
  // held in memory whole.
  std::vector<char> filler(1 << 20, static_cast<char>(0xCC));
  for (std::uint32_t written = 0; written < padding; written += filler.size()) {
    out.write(filler.data(), static_cast<std::streamsize>(
                                 std::min<std::size_t>(filler.size(), padding - written)));
  }
  out.write(reinterpret_cast<const char*>(bytes.data()) + insertAt,
            static_cast<std::streamsize>(bytes.size() - insertAt));
  return static_cast<bool>(out);
}

// Owns the scratch folder. An empty `original` means no fixture was found; an empty `path` means
// there is no usable padded copy.
struct LargeProgram {
  fs::path folder;
  fs::path path;
  std::optional<fs::path> original;

  LargeProgram() {
    original = findFixture();
    std::string pattern = (fs::temp_directory_path() / "ombrel-pe-bench-XXXXXX").string();
    if (!original || mkdtemp(pattern.data()) == nullptr) return;
    // Set only once mkdtemp has filled in the pattern, so the destructor removes nothing but a
    // folder made here.
    folder = pattern;
    path = folder / "large.exe";
    if (!writePadded(*original, path, kPaddingSize)) path.clear();
  }
  ~LargeProgram() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

// Built on the first call and shared by the benchmarks, which fetch it before their timed loops,
// so writing the copy is not measured.
const LargeProgram& largeProgram() {
  static LargeProgram program;
  return program;
}

void openImportsVersion(benchmark::State& state, const fs::path& path) {
  std::int64_t bytesRead = 0;
  std::int64_t fileSize = 0;
  for (auto _ : state) {
    // A new source each time round, so its byte count covers one open with its reads, not the sum
    // of all iterations.
    auto source = PEFile::Source::open(path);
    auto pe = PEFile::fromSource(source);
    if (!pe) {
      state.SkipWithError("The program could not be read.");
      return;
    }
    auto imports = pe->importedDLLs();
    auto strings = pe->versionStrings();
    benchmark::DoNotOptimize(imports);
    benchmark::DoNotOptimize(strings);
    // Keeps a wrong parse from being reported as a fast one.
    if (strings["ProductName"] != "Shadow Game" || imports.size() != 3) {
      state.SkipWithError("The program read back wrong.");
      return;
    }
    bytesRead = source->bytesReadFromFile();
    fileSize = pe->fileSize;
  }
  state.counters["fileBytes"] = static_cast<double>(fileSize);
  state.counters["bytesRead"] = static_cast<double>(bytesRead);
  state.counters["readShare"] = static_cast<double>(bytesRead) / static_cast<double>(fileSize);
}

void BM_LargeProgramOpenImportsVersion(benchmark::State& state) {
  const LargeProgram& program = largeProgram();
  if (program.path.empty()) {
    state.SkipWithError("tests/fixtures/pe/game.exe was not found or could not be padded.");
    return;
  }
  openImportsVersion(state, program.path);
}
BENCHMARK(BM_LargeProgramOpenImportsVersion)->Unit(benchmark::kMicrosecond);

// The unpadded fixture, for comparison with the large copy. It needs only `original`, so it still
// runs when padding failed.
void BM_SmallProgramOpenImportsVersion(benchmark::State& state) {
  const LargeProgram& program = largeProgram();
  if (!program.original) {
    state.SkipWithError("tests/fixtures/pe/game.exe was not found.");
    return;
  }
  openImportsVersion(state, *program.original);
}
BENCHMARK(BM_SmallProgramOpenImportsVersion)->Unit(benchmark::kMicrosecond);

void BM_LargeProgramIcon(benchmark::State& state) {
  const LargeProgram& program = largeProgram();
  if (program.path.empty()) {
    state.SkipWithError("tests/fixtures/pe/game.exe was not found or could not be padded.");
    return;
  }
  for (auto _ : state) {
    auto pe = PEFile::fromFile(program.path);
    auto icon = pe ? pe->iconData() : std::nullopt;
    if (!icon) {
      state.SkipWithError("The icon could not be read.");
      return;
    }
    benchmark::DoNotOptimize(icon);
  }
}
BENCHMARK(BM_LargeProgramIcon)->Unit(benchmark::kMicrosecond);

}  // namespace
