// Amazon Games' install rows as the SQLite snapshot hands them over: any columns and values
// give an install whose id and folder are trimmed and not empty, or none.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "stores/amazon_discovery.h"

namespace {

bool trimmed(const std::string& text) {
  return !text.empty() && text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
         text.back() != '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrel::SQLiteSnapshot::Value;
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
  if (auto install = ombrel::AmazonDiscovery::Install::fromRow(row)) {
    if (!trimmed(install->id) || !trimmed(install->windowsPath)) std::abort();
    if (install->title && !trimmed(*install->title)) std::abort();
  }
  return 0;
}
