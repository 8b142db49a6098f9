// The extra area some installers carry in their certificate table after the signature, and
// the subject their signer must then name. Store descriptions name one; the Authenticode
// check honours it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel::Authenticode {

struct Subject {
  std::string organization;
  std::string country;

  bool operator==(const Subject&) const = default;
};

struct Slot {
  std::vector<std::uint8_t> marker;  // the bytes the area starts with
  std::int64_t size = 0;             // the area's exact size in bytes
  Subject subject;                   // what the signer certificate must then carry

  bool operator==(const Slot&) const = default;

  // The GOG Galaxy installer's area: "GOG" and 0xFF, 10,240 bytes, signed by the Polish
  // company (two spaces after GOG, as the certificate has it).
  static const Slot& gog() {
    static const Slot slot{{0x47, 0x4F, 0x47, 0xFF}, 10240, {"GOG  sp. z o.o", "PL"}};
    return slot;
  }
};

}  // namespace ombrel::Authenticode
