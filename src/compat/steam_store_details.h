// What Steam's store says of one app id, as the artwork service reads it from the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/date.h"

namespace ombrel::SteamStoreAPI {

struct AppDetails {
  std::int64_t appID = 0;
  // Steam knows the app.
  bool found = false;
  std::optional<std::string> name;
  // Steam lists a Linux version.
  bool linuxVersion = false;
  std::optional<std::int64_t> directX;
  std::optional<std::string> drmNotice;
  // When the store's data was read.
  Date fetchedAt;

  bool operator==(const AppDetails&) const = default;
};

}  // namespace ombrel::SteamStoreAPI
