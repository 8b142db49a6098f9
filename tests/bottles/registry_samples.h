// A registry file with every kind of value, the one tests/fixtures/registry/values.reg holds.
#pragma once

#include <numeric>

#include "bottles/registry_file.h"

namespace ombrel::testing {

// Builds a registry file in memory through a series of set calls, mixing escaped text, the largest
// number, byte runs of several lengths, string lists and deletions under one key and its subkeys.
inline RegistryFile sampleRegistryFile() {
  using Value = RegistryFile::Value;
  const std::string key = "HKEY_CURRENT_USER\\Software\\Ombrel Test";
  // counting(24) gives the bytes 0 to 23 in order, so a lost or swapped byte shows.
  auto counting = [](std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
  };
  RegistryFile file;
  file.set(key, "Quote\"And\\Slash", Value::string("C:\\Games\\\"x\""));
  file.set(key, "", Value::string("C:\\x"));
  file.set(key, "One", Value::dword(1));
  // 2^32 - 1, the largest value 32 bits can hold.
  file.set(key, "Max", Value::dword(4294967295u));
  file.set(key + "\\Binary", "Empty", Value::binary({}));
  file.set(key + "\\Binary", "TwentyFour", Value::binary(counting(24)));
  file.set(key + "\\Binary", "TwentyFive", Value::binary(counting(25)));
  // Another spelling of the first key joins its block.
  file.set("HKEY_CURRENT_USER\\SOFTWARE\\OMBREL TEST", "Later", Value::string("same block"));
  file.set(key + "\\Multi", "Single", Value::multiString({"a"}));
  file.set(key + "\\Multi", "Several", Value::multiString({"one", "zwei", "drei é"}));
  // Goes back to the first key after its subkeys were set.
  file.set(key, "Gone", Value::deletion());
  file.set(key + "\\Cleared", "", Value::deletion());
  return file;
}

}  // namespace ombrel::testing
