// The artwork services the model hands to its views: a program's icon and Steam store art.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrel {

class ArtResolver {
 public:
  virtual ~ArtResolver() = default;
  // A program's icon as a PNG file saved under the key (a game's id), made when missing; none
  // when it has none.
  virtual std::optional<std::filesystem::path> programIcon(const std::string& key,
                                                           const std::filesystem::path& exe) = 0;
  // The Steam store's header image of an app, when it is at hand.
  virtual std::optional<std::filesystem::path> steamStoreArt(std::int64_t appID) = 0;
};

// Until the artwork exists: no icon, no art.
class ArtResolverStandIn : public ArtResolver {
 public:
  std::optional<std::filesystem::path> programIcon(const std::string&,
                                                   const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> steamStoreArt(std::int64_t) override { return std::nullopt; }
};

}  // namespace ombrel
