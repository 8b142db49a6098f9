// What the signed feed holds for the catalog: its verified profile pack and compatibility
// database, each with a key that changes whenever the files behind it change. The feed
// service fills this in; until it does, the stand-in says the feed holds neither, so the
// app's own catalog and database are in force.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_stamp.h"
#include "compat/compat_db.h"
#include "core/profile_pack.h"
#include "platform/shared.h"

namespace ombrel {

class CatalogFeed {
 public:
  // The verified files an answer was made from, with their stamps.
  using Files = std::vector<std::pair<std::string, std::optional<FileStamp>>>;

  struct PackKey {
    Files files;
    std::string language;
    bool operator==(const PackKey&) const = default;
  };
  struct CompatKey {
    Files files;
    // The revision of the database the feed's copies must beat.
    std::int64_t fallbackRevision = 0;
    bool operator==(const CompatKey&) const = default;
  };

  struct Pack {
    std::optional<ProfilePack> pack;
    PackKey key;
  };
  struct Compat {
    std::shared_ptr<const CompatDB> db;  // never null
    CompatKey key;
  };

  virtual ~CatalogFeed() = default;

  // The feed's verified pack read in the language, or none.
  virtual Pack pack(std::string_view language) const = 0;
  // The first verified copy, newest first, whose revision is above the fallback's, else
  // the fallback.
  virtual Compat compat(std::shared_ptr<const CompatDB> fallback) const = 0;

  // NoCatalogFeed until the feed service sets its own.
  static std::shared_ptr<const CatalogFeed> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<const CatalogFeed>& sharedHolder();
};

class NoCatalogFeed final : public CatalogFeed {
 public:
  Pack pack(std::string_view language) const override {
    return {std::nullopt, PackKey{{}, std::string(language)}};
  }
  Compat compat(std::shared_ptr<const CompatDB> fallback) const override {
    std::int64_t revision = fallback->revision;
    return {std::move(fallback), CompatKey{{}, revision}};
  }
};

}  // namespace ombrel
