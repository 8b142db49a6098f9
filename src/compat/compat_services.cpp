#include "compat/compat_services.h"

#include <memory>

#include "bottles/compat_entry_lookup.h"
#include "compat/catalog_store.h"
#include "compat/compat_db.h"
#include "compat/program_probe.h"
#include "launch/launch_seams.h"

namespace ombrel::CompatServices {

namespace {

// The database in force, read on every look-up so a newer feed copy counts at once.
class DatabaseEntries final : public CompatEntryLookup {
 public:
  std::optional<Entry> entry(std::optional<std::int64_t> steamAppID,
                             std::string_view title) const override {
    std::optional<CompatDB::Entry> found = CompatDB::current()->entry(steamAppID, title);
    if (!found) return std::nullopt;
    return Entry{found->antiCheats};
  }
};

// Launching asks only while DirectX 12 stays hidden, so the probe's answer applies.
class ProbedArguments final : public CompatArguments {
 public:
  std::vector<std::string> dx11Arguments(const Game&,
                                         const std::filesystem::path& program) const override {
    return CompatScanner::directX11Arguments(program, true);
  }
};

}  // namespace

void install() {
  CatalogStore::install();
  CompatEntryLookup::sharedHolder().set(std::make_shared<DatabaseEntries>());
  CompatArguments::sharedHolder().set(std::make_shared<const ProbedArguments>());
}

}  // namespace ombrel::CompatServices
