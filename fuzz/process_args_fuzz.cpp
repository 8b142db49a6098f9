// Another process's argument block and the output of /bin/ps: reading a variable, the first
// argument and the rows must never crash or read outside the input.
#include <cstdint>
#include <string_view>

#include "launch/process_args.h"
#include "launch/process_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)ombrel::ProcessArgs::firstArgument(bytes);
  (void)ombrel::ProcessArgs::environmentValue("WINEPREFIX", bytes);
  (void)ombrel::ProcessArgs::environmentValue("executable_path", bytes);
  (void)ombrel::ProcessTable::parsePS(bytes);
  return 0;
}
