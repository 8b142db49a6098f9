// Amazon Games' install rows as the SQLite snapshot hands them over: any columns and values
// give an install whose id and folder are trimmed and not empty, or none. An input that is
// an SQLite file is read through the snapshot itself, which must stay within its limits.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf8.h"
#include "stores/amazon_discovery.h"

namespace {

bool trimmed(const std::string& text) {
  return !text.empty() && text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
         text.back() != '\t';
}

void checked(const ombrel::SQLiteSnapshot::Row& row) {
  if (auto install = ombrel::AmazonDiscovery::Install::fromRow(row)) {
    if (!trimmed(install->id) || !trimmed(install->windowsPath)) std::abort();
    if (install->title && !trimmed(*install->title)) std::abort();
  }
}

// One folder for the whole run; each database input is written to the same file.
const std::filesystem::path& databaseFile() {
  static const std::filesystem::path file = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "amazon-rows-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern) / "GameInstallInfo.sqlite";
  }();
  return file;
}

void readDatabase(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(databaseFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto read = ombrel::SQLiteSnapshot::read(ombrel::AmazonDiscovery::table, databaseFile());
  if (read.failure && !read.rows.empty()) std::abort();
  if (read.rows.size() > ombrel::SQLiteSnapshot::rowLimit) std::abort();
  std::size_t total = 0;
  std::size_t values = 0;
  for (const auto& row : read.rows) {
    for (const auto& [name, value] : row) {
      total += name.size();
      if (auto text = value.string()) total += text->size();
      ++values;
    }
    checked(row);
  }
  // The cap counts the stored bytes: repairing UTF-8 can triple them, and integers count
  // here as their digits.
  if (total > 3 * ombrel::SQLiteSnapshot::totalLimit + 21 * values) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrel::SQLiteSnapshot::Value;
  static constexpr char header[] = "SQLite format 3";
  if (size >= sizeof(header) && std::memcmp(data, header, sizeof(header)) == 0) {
    readDatabase(data, size);
    return 0;
  }
  static const char* const columns[] = {"id", "productid", "installdirectory", "producttitle",
                                        "installed"};
  FuzzedDataProvider input(data, size);
  ombrel::SQLiteSnapshot::Row row;
  while (input.remaining_bytes() > 0 && row.size() < 16) {
    const std::string name = input.ConsumeBool()
                                 ? std::string(columns[input.ConsumeIntegralInRange(0, 4)])
                                 : input.ConsumeRandomLengthString(16);
    switch (input.ConsumeIntegralInRange(0, 2)) {
      case 0:
        // The snapshot hands over repaired UTF-8 only.
        row[name] = Value::text(ombrel::lossyUTF8(input.ConsumeRandomLengthString(64)));
        break;
      case 1:
        row[name] = Value::integer(input.ConsumeIntegral<std::int64_t>());
        break;
      default:
        row[name] = Value::null();
        break;
    }
  }
  for (const auto& [name, value] : row) {
    (void)value.int64();
    (void)value.string();
  }
  checked(row);
  return 0;
}
