/*
 * Checks how a tuning profile is matched to a game, which launch arguments it gives Steam, and how
 * its values compare, hash and travel through JSON. Matching depends on the profile's home store
 * as well as on the listed ids and codes. Equality and hashing are tested by changing one field at
 * a time from a base value. The parts of a profile must survive a round trip through JSON, and bad
 * input must surface as DecodingError.
 */
#include "core/tuning_profile.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/decoding_error.h"

namespace ombrel {
namespace {

using nlohmann::json;

// Fills in Steam ids and Battle.net codes whatever the home is, so that a refused match for a
// listed id or code can be traced to the store.
TuningProfile profileAt(std::optional<Store> home) {
  TuningProfile p;
  p.id = "sample";
  p.home = home;
  p.match.steamAppIDs = {620, 400};
  p.match.battlenetCodes = {"Pro", "WoW"};
  p.match.exeNames = {"Game.exe"};
  return p;
}

TEST(TuningProfile, MatchesSteamAppIDsOnlyWhenHomeIsSteam) {
  // The id 620 is in the list in each case, yet it matches for Steam and fails for Battle.net or
  // no home. 401 fails at Steam because it is not listed.
  const struct {
    std::optional<Store> home;
    std::int64_t appID;
    bool matches;
  } cases[] = {
      {Store::steam, 620, true},      {Store::steam, 400, true},  {Store::steam, 401, false},
      {Store::battlenet, 620, false}, {std::nullopt, 620, false}, {Store::epic, 400, false},
  };
  for (const auto& c : cases) {
    // The home is read only if there is one, since dereferencing an empty optional is undefined.
    // The brackets around the conditional are needed because << binds more tightly than ?:.
    EXPECT_EQ(profileAt(c.home).matches(c.appID), c.matches)
        << "home " << (c.home ? rawValue(*c.home) : "none") << ", app " << c.appID;
  }
}

TEST(TuningProfile, MatchesBattlenetCodesOfItsOwnEdition) {
  // Codes ignore case, so "WOW" finds the listed "WoW", but the edition must be the profile's own.
  // Equal stores are not enough either: with Steam as both home and store, the listed "Pro" still
  // fails.
  const struct {
    std::optional<Store> home;
    std::string_view code;
    Store store;
    bool matches;
  } cases[] = {
      {Store::battlenet, "Pro", Store::battlenet, true},
      {Store::battlenet, "pro", Store::battlenet, true},
      {Store::battlenet, "WOW", Store::battlenet, true},
      {Store::battlenet, "Pro", Store::battlenetCN, false},
      {Store::battlenetCN, "pro", Store::battlenetCN, true},
      {Store::battlenetCN, "Pro", Store::battlenet, false},
      {Store::battlenet, "Fen", Store::battlenet, false},
      {Store::steam, "Pro", Store::steam, false},
      {std::nullopt, "Pro", Store::battlenet, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profileAt(c.home).matches(c.code, c.store), c.matches)
        << "home " << (c.home ? rawValue(*c.home) : "none") << ", code " << c.code << ", store "
        << rawValue(c.store);
  }
}

TEST(TuningProfile, SteamLaunchArguments) {
  TuningProfile p = profileAt(Store::steam);
  p.launchArguments = {"-novid", "+fps_max=60"};
  // Of the ids 620 and 400 only the first is launched. The profile's own arguments follow it in
  // their given order.
  EXPECT_EQ(p.steamLaunchArguments(),
            (std::vector<std::string>{"-applaunch", "620", "-novid", "+fps_max=60"}));
  // Without an id there is nothing to launch, so the whole list is empty although launchArguments
  // is still set.
  p.match.steamAppIDs.clear();
  EXPECT_TRUE(p.steamLaunchArguments().empty());
}

TEST(TuningProfile, AnswersAntiCheatWithANameOrTheWatchedFlag) {
  TuningProfile p;
  EXPECT_FALSE(p.answersAntiCheat());
  p.antiCheat = "Easy Anti-Cheat";
  EXPECT_TRUE(p.answersAntiCheat());
  // The name is removed first, so that the flag alone has to give the answer.
  p.antiCheat.reset();
  p.watchedByAntiCheat = true;
  EXPECT_TRUE(p.answersAntiCheat());
}

TEST(TuningProfile, FieldsLeftOutTakeTheValuesOfAnAbsentKey) {
  // Designated initialisers set four members and leave the rest to the defaults in the struct.
  // This needs TuningProfile to stay an aggregate, so giving it a constructor would break this
  // line.
  TuningProfile p{.id = "g", .title = "G", .support = Support::tuned, .number = 3};
  EXPECT_TRUE(p.featured);
  EXPECT_EQ(p.home, std::nullopt);
  EXPECT_EQ(p.match, TuningProfile::Match());
  EXPECT_EQ(p.defaults, GameSettings::Defaults());
  EXPECT_EQ(p.online, OnlinePlay::works);
  EXPECT_EQ(p.minimumMemoryGB, 8);
  EXPECT_EQ(p.engineSection, "keep");
  // No engines at all differs from an empty map: the equality test below counts setting an empty
  // one as a change.
  EXPECT_EQ(p.engines, std::nullopt);
  EXPECT_TRUE(p.environment.empty());
}

// Equality and hashing must see every field, or a changed catalog entry would go unnoticed.
TEST(TuningProfile, EqualityAndHashingCoverEveryField) {
  using Change = std::function<void(TuningProfile&)>;
  // Each row changes one field of a copy. Some use the smallest step there is, such as an empty
  // caveat or an empty engines map, which must still differ from a value that was left out.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"id", [](auto& p) { p.id = "other"; }},
      {"title", [](auto& p) { p.title = "Other"; }},
      {"support", [](auto& p) { p.support = Support::tuned; }},
      {"featured", [](auto& p) { p.featured = false; }},
      {"home", [](auto& p) { p.home = Store::gog; }},
      {"match", [](auto& p) { p.match.installHint = "Games/G"; }},
      {"defaults", [](auto& p) { p.defaults.voice = true; }},
      {"note", [](auto& p) { p.note = "Another note."; }},
      {"hooks", [](auto& p) { p.hooks = {TuningProfile::Hook::overwatchDisplaySettings}; }},
      {"tips",
       [](auto& p) {
         p.tips = {{"A tip.", std::nullopt, std::nullopt}};
       }},
      {"launchArguments", [](auto& p) { p.launchArguments = {"-dx11"}; }},
      {"launchExe", [](auto& p) { p.launchExe = "run.exe"; }},
      {"online", [](auto& p) { p.online = OnlinePlay::unknown; }},
      {"onlineLine", [](auto& p) { p.onlineLine = "Online works."; }},
      {"antiCheat", [](auto& p) { p.antiCheat = "Guard"; }},
      {"watchedByAntiCheat", [](auto& p) { p.watchedByAntiCheat = true; }},
      {"caveat", [](auto& p) { p.caveat = ""; }},
      {"minimumMemoryGB", [](auto& p) { p.minimumMemoryGB = 16; }},
      {"number", [](auto& p) { p.number = 9; }},
      {"searchTerms", [](auto& p) { p.searchTerms = {"word"}; }},
      {"usesCanvas", [](auto& p) { p.usesCanvas = true; }},
      {"lastTested",
       [](auto& p) {
         p.lastTested = TuningProfile::Tested{"d", "v", "e"};
       }},
      {"variantOf", [](auto& p) { p.variantOf = "main"; }},
      {"installNotice",
       [](auto& p) {
         p.installNotice = TuningProfile::Notice{"t", "m", "c"};
       }},
      {"environment",
       [](auto& p) {
         p.environment = {{"WINENCPU", "4"}};
       }},
      {"engineSection", [](auto& p) { p.engineSection = "merge"; }},
      {"engines", [](auto& p) { p.engines = StringMap{}; }},
  };
  // Notices a row that was lost. A field added to TuningProfile needs its own row above and a
  // higher count here.
  ASSERT_EQ(changes.size(), 27u);
  // A row proves something only if it sets a value other than the one here, for example number 9
  // against 3, or tuned against preview.
  TuningProfile base{
      .id = "g", .title = "G", .support = Support::preview, .note = "A note.", .number = 3};
  std::hash<TuningProfile> hash;
  for (const auto& [field, change] : changes) {
    TuningProfile changed = base;
    change(changed);
    EXPECT_NE(changed, base) << field;
    // The standard lets unequal values share a hash, so this asks for more than std::hash
    // promises. It holds for these sample values, and a field left out of the hash would make its
    // row fail.
    EXPECT_NE(hash(changed), hash(base)) << field;
  }
  // A copy must hash alike, so the hash has to come from the contents and not from addresses.
  EXPECT_EQ(hash(TuningProfile(base)), hash(base));
}

TEST(TuningProfile, PartsHashEveryField) {
  using Match = TuningProfile::Match;
  std::hash<Match> hashMatch;
  const Match base;
  // One value for each field of Match. The last sets an empty install hint, which must count as
  // different from no hint, both for equality and for the hash.
  for (const Match& changed : {Match{{1}, {}, {}, {}}, Match{{}, {"Pro"}, {}, {}},
                               Match{{}, {}, {"a.exe"}, {}}, Match{{}, {}, {}, ""}}) {
    EXPECT_NE(changed, base);
    EXPECT_NE(hashMatch(changed), hashMatch(base));
  }
  using Tip = TuningProfile::Tip;
  std::hash<Tip> hashTip;
  const Tip tip{"t", std::nullopt, std::nullopt};
  // The second and third values test the same distinction for the optional texts of a tip: present
  // but empty is not absent.
  for (const Tip& changed : {Tip{"u", {}, {}}, Tip{"t", "", {}}, Tip{"t", {}, ""}}) {
    EXPECT_NE(changed, tip);
    EXPECT_NE(hashTip(changed), hashTip(tip));
  }
}

TEST(TuningProfileHook, RawValues) {
  // A new hook changes this count, and its raw value should then be checked below as well.
  ASSERT_EQ(tuning_profile_hook::allCases().size(), 1u);
  EXPECT_EQ(rawValue(TuningProfile::Hook::overwatchDisplaySettings), "overwatchDisplaySettings");
  EXPECT_EQ(tuning_profile_hook::fromRaw("overwatchDisplaySettings"),
            TuningProfile::Hook::overwatchDisplaySettings);
  EXPECT_EQ(tuning_profile_hook::fromRaw("OverwatchDisplaySettings"), std::nullopt);
  EXPECT_EQ(json(TuningProfile::Hook::overwatchDisplaySettings), "overwatchDisplaySettings");
  EXPECT_THROW(json("fixEverything").get<TuningProfile::Hook>(), DecodingError);
  EXPECT_THROW(json(0).get<TuningProfile::Hook>(), DecodingError);
}

TEST(TuningProfileParts, JSONFormsRoundTrip) {
  // The second id is 2^63 - 1, the largest signed 64-bit value. It would not survive a detour
  // through a double, which holds whole numbers exactly only up to 2^53.
  TuningProfile::Match match{{620, 9223372036854775807}, {"Pro"}, {"a.exe", "b.exe"}, "Games/A"};
  EXPECT_EQ(json(match).get<TuningProfile::Match>(), match);
  TuningProfile::Tip tip{"Text", "CODE", "Someone"};
  EXPECT_EQ(json(tip).get<TuningProfile::Tip>(), tip);
  TuningProfile::Tested tested{"2026-01-05", "0.1.0", "ombrel-10.0"};
  EXPECT_EQ(json(tested).get<TuningProfile::Tested>(), tested);
  TuningProfile::Notice notice{"Title", "Message", "OK"};
  EXPECT_EQ(json(notice).get<TuningProfile::Notice>(), notice);
}

TEST(TuningProfileParts, AbsentOptionalTextsAreLeftOut) {
  // Empty lists are still written, but an absent optional text leaves no key at all, not even a
  // null.
  EXPECT_EQ(json(TuningProfile::Match()),
            json::parse(R"({"steamAppIDs":[],"battlenetCodes":[],"exeNames":[]})"));
  EXPECT_EQ(json(TuningProfile::Tip{"Text", std::nullopt, std::nullopt}),
            json::parse(R"({"text":"Text"})"));
}

TEST(TuningProfileParts, ReadingRefusesMissingOrIllTypedValues) {
  // Each read is wrapped in a function so that it runs inside EXPECT_THROW. Run while the table
  // was being built, it would throw outside the check.
  const struct {
    const char* what;
    std::function<void()> read;
  } cases[] = {
      {"match without battlenetCodes",
       [] { json::parse(R"({"steamAppIDs":[],"exeNames":[]})").get<TuningProfile::Match>(); }},
      {"match with a fractional app id",
       [] {
         // A plain conversion to an integer would cut 1.5 down to 1 and so name another app.
         json::parse(R"({"steamAppIDs":[1.5],"battlenetCodes":[],"exeNames":[]})")
             .get<TuningProfile::Match>();
       }},
      {"match with an app id past 64 bits",
       [] {
         // This is 2^63, one more than the largest id accepted in the round trip above. The parser
         // holds it as an unsigned number, and a plain cast to a signed one would make it
         // negative.
         json::parse(R"({"steamAppIDs":[9223372036854775808],"battlenetCodes":[],"exeNames":[]})")
             .get<TuningProfile::Match>();
       }},
      {"match with a number among the programs",
       [] {
         json::parse(R"({"steamAppIDs":[],"battlenetCodes":[],"exeNames":[1]})")
             .get<TuningProfile::Match>();
       }},
      {"match that is a list", [] { json::parse("[]").get<TuningProfile::Match>(); }},
      {"tip without text", [] { json::parse(R"({"code":"x"})").get<TuningProfile::Tip>(); }},
      {"tested without engine",
       [] { json::parse(R"({"date":"d","ombrelVersion":"v"})").get<TuningProfile::Tested>(); }},
      {"notice without confirm",
       [] { json::parse(R"({"title":"t","message":"m"})").get<TuningProfile::Notice>(); }},
      {"notice with a number",
       [] {
         json::parse(R"({"title":"t","message":"m","confirm":1})").get<TuningProfile::Notice>();
       }},
  };
  // The type matters: an exception of the JSON library's own that slipped through would fail the
  // check.
  for (const auto& c : cases) EXPECT_THROW(c.read(), DecodingError) << c.what;
}

}  // namespace
}  // namespace ombrel
