// What a player types into the game check: any text must parse to a query, normalise, and
// search an index without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compat/game_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  static const GameCheck::Index index = [] {
    TuningProfile portal;
    portal.id = "portal";
    portal.title = "Portal 2";
    portal.match.steamAppIDs = {620};
    portal.searchTerms = {"Portal Two"};
    return GameCheck::Index(
        {portal}, CompatDB(1, {CompatDB::Entry{.steamAppID = 367520, .title = "Hollow Knight"}}),
        {});
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)GameCheck::parse(text);
  (void)GameCheck::appID(text);
  (void)GameCheck::normalize(text);
  (void)GameCheck::editDistance(text.substr(0, 64), "hollowknight", 2);
  (void)index.find(text);
  (void)index.search(text, 3);
  return 0;
}
