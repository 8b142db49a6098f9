/*
 * Checks ProfilePack::fromData, which turns the text of a JSON catalogue into game profiles or
 * throws ProfilePack::Invalid for the whole of it. The tests build a small valid catalogue with
 * minimalGame and document, change one thing, and pass it through read or readOne, so that a
 * refusal can be put down to that change. The rules come in layers: the JSON text itself, the
 * envelope round the games, the keys of each game, and last the checks between games, such as
 * unique ids. Localised texts are settled while reading, so a profile holds plain strings in one
 * language.
 */
#include "core/profile_pack.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace ombrel {
namespace {

using nlohmann::json;

// A game object with only the keys that are required.
json minimalGame(const std::string& id = "sample", std::int64_t number = 1) {
  // The JSON library reads a braced list as an object only if each entry is a pair that starts
  // with a text; {id + ".exe"} is therefore a list of one. The exe name follows the id, so games
  // with different ids don't clash over it, but the number has to be varied by the caller.
  return {{"id", id},
          {"title", "Sample"},
          {"support", "tuned"},
          {"match",
           {{"steamAppIDs", json::array()},
            {"battlenetCodes", json::array()},
            {"exeNames", {id + ".exe"}}}},
          {"note", {{"en", "A note."}}},
          {"number", number}};
}

json document(json games) {
  // A valid envelope, its revision within the accepted range and its minimumApp low enough for any
  // build.
  return {{"schema", 1}, {"revision", 2026010500}, {"minimumApp", 0}, {"games", std::move(games)}};
}

ProfilePack read(const json& doc, std::string_view language = "en",
                 std::int64_t appBuild = std::numeric_limits<std::int64_t>::max()) {
  // The document goes through its text form, so the real parser is exercised. The default build is
  // the largest number there is, so minimumApp can't cause a refusal unless a test passes a build
  // of its own.
  return ProfilePack::fromData(doc.dump(), language, appBuild);
}

TuningProfile readOne(const json& game, std::string_view language = "en") {
  // The braces round the game make a list of one.
  ProfilePack pack = read(document({game}), language);
  EXPECT_EQ(pack.games.size(), 1u);
  // at() throws if the list is empty, so a failed count above ends in a test failure and not in a
  // read past the end.
  return pack.games.at(0);
}

TEST(ProfilePack, MinimalGameTakesTheDefaultsOfAbsentKeys) {
  TuningProfile p = readOne(minimalGame());
  // Members not named here keep their own defaults. Those defaults are spelt out one by one below,
  // because a wrong default would be the same on both sides of this comparison.
  TuningProfile expected{.id = "sample",
                         .title = "Sample",
                         .support = Support::tuned,
                         .match = {{}, {}, {"sample.exe"}, std::nullopt},
                         .note = "A note.",
                         .number = 1};
  EXPECT_EQ(p, expected);
  EXPECT_TRUE(p.featured);
  EXPECT_TRUE(p.hooks.empty());
  EXPECT_EQ(p.online, OnlinePlay::works);
  EXPECT_FALSE(p.watchedByAntiCheat);
  EXPECT_EQ(p.minimumMemoryGB, 8);
  EXPECT_EQ(p.engineSection, "keep");
  EXPECT_EQ(p.engines, std::nullopt);
  EXPECT_EQ(p.defaults, GameSettings::Defaults());
}

TEST(ProfilePack, ReadsEveryKey) {
  json game = minimalGame();
  // update() replaces top-level keys whole. The additions to "match" are therefore made separately
  // below; a new "match" here would drop the lists it requires.
  game.update(
      {{"home", "battlenet"},
       {"featured", false},
       {"hooks", {"overwatchDisplaySettings"}},
       {"tips", {{{"text", {{"en", "Tip."}}}, {"code", "IDKFA"}, {"credit", {{"en", "Ann"}}}}}},
       {"launchArguments", {"-dx11", "+fps=60"}},
       {"launchExe", "Launcher/run.exe"},
       {"online", "mayBreak"},
       {"onlineLine", {{"en", "Online may break."}}},
       {"antiCheat", "Guard"},
       {"watchedByAntiCheat", true},
       {"caveat", {{"en", "Careful."}}},
       {"minimumMemoryGB", 16},
       {"searchTerms", {"word"}},
       {"usesCanvas", true},
       {"lastTested", {{"date", "2026-01-05"}, {"ombrelVersion", "0.1"}, {"engine", "e"}}},
       {"installNotice",
        {{"title", {{"en", "T"}}}, {"message", {{"en", "M"}}}, {"confirm", {{"en", "C"}}}}},
       {"environment", {{"MTL_HUD_ENABLED", "1"}, {"WINENCPU", ""}}},
       {"engineSection", "merge"},
       {"engines", {{"min", "ombrel-10.0"}, {"note", "ignored"}}},
       {"unknownKey", {1, 2, 3}}});
  game["match"]["battlenetCodes"] = {"Pro"};
  game["match"]["installHint"] = "Games/Sample";
  TuningProfile p = readOne(game);
  EXPECT_EQ(p.home, Store::battlenet);
  EXPECT_FALSE(p.featured);
  EXPECT_EQ(p.hooks, std::set{TuningProfile::Hook::overwatchDisplaySettings});
  // The fields of a tip are in the order text, code, credit; only the first and last are
  // localised.
  EXPECT_EQ(p.tips, (std::vector<TuningProfile::Tip>{{"Tip.", "IDKFA", "Ann"}}));
  EXPECT_EQ(p.launchArguments, (std::vector<std::string>{"-dx11", "+fps=60"}));
  EXPECT_EQ(p.launchExe, "Launcher/run.exe");
  EXPECT_EQ(p.online, OnlinePlay::mayBreak);
  EXPECT_EQ(p.onlineLine, "Online may break.");
  EXPECT_EQ(p.antiCheat, "Guard");
  EXPECT_TRUE(p.watchedByAntiCheat);
  EXPECT_EQ(p.caveat, "Careful.");
  EXPECT_EQ(p.minimumMemoryGB, 16);
  EXPECT_EQ(p.searchTerms, std::vector<std::string>{"word"});
  EXPECT_TRUE(p.usesCanvas);
  EXPECT_EQ(p.lastTested, (TuningProfile::Tested{"2026-01-05", "0.1", "e"}));
  EXPECT_EQ(p.installNotice, (TuningProfile::Notice{"T", "M", "C"}));
  // An empty value is kept as an entry of its own and not treated as a missing one.
  EXPECT_EQ(p.environment, (StringMap{{"MTL_HUD_ENABLED", "1"}, {"WINENCPU", ""}}));
  EXPECT_EQ(p.engineSection, "merge");
  // The engines map is taken over entry by entry, even a key such as "note".
  EXPECT_EQ(p.engines, (StringMap{{"min", "ombrel-10.0"}, {"note", "ignored"}}));
  EXPECT_EQ(p.match.installHint, "Games/Sample");
}

TEST(ProfilePack, NullCountsAsAbsentForOptionalKeys) {
  json game = minimalGame();
  // "caveat", "onlineLine" and "defaults" are left out on purpose: for them null refuses the pack,
  // as the table of refusals below shows.
  for (const char* key :
       {"home", "featured", "hooks", "tips", "launchArguments", "launchExe", "online", "antiCheat",
        "watchedByAntiCheat", "minimumMemoryGB", "searchTerms", "usesCanvas", "lastTested",
        "variantOf", "installNotice", "environment", "engineSection", "engines"}) {
    game[key] = nullptr;
  }
  EXPECT_EQ(readOne(game), readOne(minimalGame()));
}

TEST(ProfilePack, UnknownSupportLevelReadsAsPreview) {
  json game = minimalGame();
  // An unknown text is tolerated for the support level alone; an unknown home, online value or
  // hook refuses the pack, and so does a support level that isn't a text.
  game["support"] = "gold";
  EXPECT_EQ(readOne(game).support, Support::preview);
}

// Shared by the refusing and the accepting test: a label for the failure message and one change to
// a valid game.
struct Refusal {
  const char* what;
  std::function<void(json&)> change;
};

// Each change to an otherwise sound game must refuse the whole file.
TEST(ProfilePack, RefusesMalformedOrUnsafeGames) {
  // No row leaves a game half read: an optional key that is present but malformed counts as much
  // as a required one that is missing.
  const Refusal cases[] = {
      {"no id", [](json& g) { g.erase("id"); }},
      {"no title", [](json& g) { g.erase("title"); }},
      {"no support", [](json& g) { g.erase("support"); }},
      {"no match", [](json& g) { g.erase("match"); }},
      {"no note", [](json& g) { g.erase("note"); }},
      {"no number", [](json& g) { g.erase("number"); }},
      {"id that is a number", [](json& g) { g["id"] = 7; }},
      {"support that is a number", [](json& g) { g["support"] = 1; }},
      {"fractional number", [](json& g) { g["number"] = 1.5; }},
      {"number in a text", [](json& g) { g["number"] = "1"; }},
      {"null number", [](json& g) { g["number"] = nullptr; }},
      {"featured as a text", [](json& g) { g["featured"] = "yes"; }},
      {"memory as a fraction", [](json& g) { g["minimumMemoryGB"] = 7.5; }},
      {"unknown home", [](json& g) { g["home"] = "origin"; }},
      {"unknown online value", [](json& g) { g["online"] = "sometimes"; }},
      {"unknown hook", [](json& g) { g["hooks"] = {"fixEverything"}; }},
      {"hooks as a text", [](json& g) { g["hooks"] = "overwatchDisplaySettings"; }},
      {"match without battlenetCodes", [](json& g) { g["match"].erase("battlenetCodes"); }},
      {"match without steamAppIDs", [](json& g) { g["match"].erase("steamAppIDs"); }},
      {"match with a text app id", [](json& g) { g["match"]["steamAppIDs"] = {"620"}; }},
      {"note as a plain text", [](json& g) { g["note"] = "A note."; }},
      {"note without en",
       [](json& g) {
         // English is the fallback for every other language, so it is required even where another
         // text exists.
         g["note"] = {{"de", "Eine Notiz."}};
       }},
      {"note with an empty en",
       [](json& g) {
         // An empty English text counts as none.
         g["note"] = {{"en", ""}, {"de", "Notiz."}};
       }},
      {"note with a number",
       [](json& g) {
         // Each language's text is checked, not just the one asked for; here English is sound and
         // is also the language being read.
         g["note"] = {{"en", "A note."}, {"de", 1}};
       }},
      {"NUL in another language",
       [](json& g) {
         // The length, 3 + 1 + 4 = 8, keeps the NUL and what follows it, where a plain literal
         // would stop at "Une".
         g["note"] = {{"en", "A note."}, {"fr", std::string("Une\0note", 8)}};
       }},
      {"NUL in English",
       [](json& g) {
         g["note"] = {{"en", std::string("A\0", 2)}};
       }},
      {"empty language object", [](json& g) { g["note"] = json::object(); }},
      {"null caveat", [](json& g) { g["caveat"] = nullptr; }},
      {"null onlineLine", [](json& g) { g["onlineLine"] = nullptr; }},
      {"caveat without en",
       [](json& g) {
         // The key is optional, but once present it follows the same rule as the note.
         g["caveat"] = {{"de", "Achtung."}};
       }},
      {"tip without text",
       [](json& g) {
         // From the outside in, the braces are the list of tips, one tip, and its one pair.
         g["tips"] = {{{"code", "X"}}};
       }},
      {"tip with a plain text",
       [](json& g) {
         g["tips"] = {{{"text", "Tip."}}};
       }},
      {"tip with a null credit",
       [](json& g) {
         // Null stands for absent at "tips" itself but not at the localised texts within a tip.
         g["tips"] = {{{"text", {{"en", "Tip."}}}, {"credit", nullptr}}};
       }},
      {"tip that is a text", [](json& g) { g["tips"] = {"Tip."}; }},
      {"notice without confirm",
       [](json& g) {
         // A notice is complete or refused: title, message and confirm are all needed.
         g["installNotice"] = {{"title", {{"en", "T"}}}, {"message", {{"en", "M"}}}};
       }},
      {"notice with a plain title",
       [](json& g) {
         g["installNotice"] = {
             {"title", "T"}, {"message", {{"en", "M"}}}, {"confirm", {{"en", "C"}}}};
       }},
      {"last test without engine",
       [](json& g) {
         // The same holds for the last test, which needs its date, version and engine.
         g["lastTested"] = {{"date", "d"}, {"ombrelVersion", "v"}};
       }},
      {"argument with a space", [](json& g) { g["launchArguments"] = {"-window mode"}; }},
      {"empty argument", [](json& g) { g["launchArguments"] = {""}; }},
      {"argument of 65 characters", [](json& g) { g["launchArguments"] = {std::string(65, 'a')}; }},
      {"argument with a semicolon", [](json& g) { g["launchArguments"] = {"-a;rm"}; }},
      {"argument with a line feed", [](json& g) { g["launchArguments"] = {"-dx11\n"}; }},
      {"argument that is a number", [](json& g) { g["launchArguments"] = {11}; }},
      {"absolute launcher", [](json& g) { g["launchExe"] = "/usr/bin/run.exe"; }},
      {"launcher with a backslash", [](json& g) { g["launchExe"] = "Launcher\\run.exe"; }},
      {"launcher leaving the folder", [](json& g) { g["launchExe"] = "../run.exe"; }},
      {"launcher with an inner ..", [](json& g) { g["launchExe"] = "a/../../run.exe"; }},
      {"launcher ending in ..", [](json& g) { g["launchExe"] = "a//.."; }},
      {"engine section replace", [](json& g) { g["engineSection"] = "replace"; }},
      {"engine section in capitals", [](json& g) { g["engineSection"] = "Keep"; }},
      {"environment name not allowed",
       [](json& g) {
         // Names are checked against what is allowed, so anything not listed is refused without a
         // rule of its own.
         g["environment"] = {{"PATH", "/bin"}};
       }},
      {"environment DLL overrides",
       [](json& g) {
         // A Wine variable isn't accepted for its beginning alone; this one would choose which
         // DLLs are loaded.
         g["environment"] = {{"WINEDLLOVERRIDES", "d3d11=n"}};
       }},
      {"environment name only a prefix",
       [](json& g) {
         // A prefix needs something after it, so the bare "MTL_HUD_" names no variable.
         g["environment"] = {{"MTL_HUD_", "1"}};
       }},
      {"environment name in lower case",
       [](json& g) {
         // Names are compared with their case, as the environment itself does.
         g["environment"] = {{"mtl_hud_enabled", "1"}};
       }},
      {"environment value with a line feed",
       [](json& g) {
         // Written out one setting to a line, this value would bring in a second one, PATH=/x,
         // past the check of the names.
         g["environment"] = {{"MTL_HUD_ENABLED", "1\nPATH=/x"}};
       }},
      {"environment value with a carriage return",
       [](json& g) {
         // A carriage return is refused by itself, without a line feed after it.
         g["environment"] = {{"MTL_HUD_ENABLED", "1\r"}};
       }},
      {"environment value that is a number",
       [](json& g) {
         // Numbers aren't turned into texts, so the catalogue has to write "1".
         g["environment"] = {{"MTL_HUD_ENABLED", 1}};
       }},
      {"environment as a list", [](json& g) { g["environment"] = {"MTL_HUD_ENABLED"}; }},
      {"engines with a number",
       [](json& g) {
         // The engines map takes texts only, so a number fails here as it does in the environment.
         g["engines"] = {{"min", 10}};
       }},
      {"null defaults", [](json& g) { g["defaults"] = nullptr; }},
      {"defaults as a list", [](json& g) { g["defaults"] = json::array(); }},
      {"defaults with a text flag",
       [](json& g) {
         // Flags must be real JSON booleans; a text isn't read as one.
         g["defaults"] = {{"rawMouse", "yes"}};
       }},
      {"defaults with an unknown upscaling",
       [](json& g) {
         // An unknown choice refuses the pack, although an unknown key among the defaults is let
         // through.
         g["defaults"] = {{"upscaling", "ultra"}};
       }},
      {"dxmt key outside the graphics profile",
       [](json& g) {
         // "wine." is not one of the beginnings allowed for these options.
         g["defaults"] = {{"dxmt", {{"wine.key", "1"}}}};
       }},
      {"dxmt key in capitals",
       [](json& g) {
         // The same option with a small "d3d11." is accepted, so the case of the beginning counts.
         g["defaults"] = {{"dxmt", {{"D3D11.asyncPipelines", "True"}}}};
       }},
      {"dxmt key with a second dot",
       [](json& g) {
         // After the beginning there is one plain name, and a further dot isn't part of it.
         g["defaults"] = {{"dxmt", {{"d3d11.a.b", "True"}}}};
       }},
      {"dxmt key that is only a prefix",
       [](json& g) {
         // As with the environment, the beginning alone is no key.
         g["defaults"] = {{"dxmt", {{"dxgi.", "True"}}}};
       }},
      {"dxmt key opening a section",
       [](json& g) {
         // In a file of sections and lines this key would end its own line and start a section
         // "[y".
         g["defaults"] = {{"dxmt", {{"dxmt.x]\n[y", "True"}}}};
       }},
      {"dxmt value with a space",
       [](json& g) {
         g["defaults"] = {{"dxmt", {{"d3d11.asyncPipelines", "True False"}}}};
       }},
      {"dxmt value of 65 characters",
       [](json& g) {
         // One more than the longest value allowed; 64 characters pass in the test below.
         g["defaults"] = {{"dxmt", {{"d3d11.x", std::string(65, '1')}}}};
       }},
      {"empty dxmt value",
       [](json& g) {
         // Unlike an environment value, a graphics option may not be empty.
         g["defaults"] = {{"dxmt", {{"d3d11.x", ""}}}};
       }},
      {"game with no exe", [](json& g) { g["match"]["exeNames"] = json::array(); }},
  };
  for (const Refusal& c : cases) {
    // Built anew for each row, since the change alters the game and would otherwise carry over
    // into the next.
    json game = minimalGame();
    c.change(game);
    EXPECT_THROW(read(document({game})), ProfilePack::Invalid) << c.what;
  }
}

TEST(ProfilePack, AcceptsTheEdgesOfEachRule) {
  // The near neighbours of the refusals above, such as 64 characters against 65, or "a..b" as a
  // folder name against "..". Together the two tables fix each limit from both sides.
  const Refusal cases[] = {
      {"argument of a hyphen and letters", [](json& g) { g["launchArguments"] = {"-dx11"}; }},
      {"argument of every allowed kind", [](json& g) { g["launchArguments"] = {"a_Z+0=9.:-"}; }},
      {"argument of 64 characters", [](json& g) { g["launchArguments"] = {std::string(64, 'a')}; }},
      {"launcher in a folder", [](json& g) { g["launchExe"] = "Launcher/run.exe"; }},
      {"launcher with a doubled slash", [](json& g) { g["launchExe"] = "Launcher//run.exe"; }},
      {"launcher with dots in a name", [](json& g) { g["launchExe"] = "a..b/run.exe"; }},
      {"empty match lists", [](json& g) { g["match"]["battlenetCodes"] = json::array(); }},
      {"environment name without a prefix",
       [](json& g) {
         // Allowed by its full name and not through a prefix.
         g["environment"] = {{"WINENCPU", "8"}};
       }},
      {"environment value with = and #",
       [](json& g) {
         // "=" and "#" are ordinary inside a value, so a reader has to split a setting at the
         // first "=" only.
         g["environment"] = {{"DXMT_CANVAS_MODESET", "a=b # c"}};
       }},
      {"empty environment value",
       [](json& g) {
         // Empty is a value in its own right, so it isn't refused as missing.
         g["environment"] = {{"DXMT_DISPLAY_LOG", ""}};
       }},
      {"dxmt value of 64 characters",
       [](json& g) {
         g["defaults"] = {{"dxmt", {{"dxmt.x", std::string(64, '1')}}}};
       }},
      {"defaults with a null frame-rate limit",
       [](json& g) {
         // Null is allowed for this key, although "defaults" itself may not be null.
         g["defaults"] = {{"frameRateLimit", nullptr}};
       }},
      {"defaults with a key the app doesn't know",
       [](json& g) {
         // Lets an older app read a catalogue that already names newer settings.
         g["defaults"] = {{"futureSetting", true}};
       }},
  };
  for (const Refusal& c : cases) {
    json game = minimalGame();
    c.change(game);
    EXPECT_NO_THROW(read(document({game}))) << c.what;
  }
}

TEST(ProfilePack, DefaultsAreLaidOverTheStandardOnesKeyByKey) {
  json game = minimalGame();
  game["defaults"] = {{"frameRateLimit", 60}, {"gameMode", false}};
  // Starts from the standard defaults and changes the same two keys, so any other key the pack
  // disturbed would show.
  GameSettings::Defaults expected;
  expected.frameRateLimit = 60;
  expected.gameMode = false;
  EXPECT_EQ(readOne(game).defaults, expected);

  // A "dxmt" object replaces the standard options as a whole.
  game["defaults"] = {{"dxmt", {{"d3d11.asyncPipelines", "True"}}}};
  EXPECT_EQ(readOne(game).defaults.dxmt, (StringMap{{"d3d11.asyncPipelines", "True"}}));
}

TEST(ProfilePack, LocalisedTextsFollowTheLanguage) {
  // An empty text counts as missing at each step: "pt-BR" with an empty "pt" ends at English, not
  // at an empty string. The separator may be "-" or "_", and an empty language code gives English.
  const struct {
    json texts;
    std::string_view language;
    std::string expected;
  } cases[] = {
      {{{"en", "Hello"}, {"de", "Hallo"}}, "de", "Hallo"},
      {{{"en", "Hello"}, {"de", ""}}, "de", "Hello"},
      {{{"en", "Hello"}, {"de", "Hallo"}}, "fr", "Hello"},
      {{{"en", "Hello"}, {"de", "Hallo"}}, "en", "Hello"},
      // A regional code takes its own text, else its language's nearest, else English.
      {{{"en", "Hello"}, {"de", "Hallo"}}, "de-AT", "Hallo"},
      {{{"en", "Hello"}, {"pt", "Olá"}, {"pt-BR", "Oi"}}, "pt-BR", "Oi"},
      {{{"en", "Hello"}, {"pt", "Olá"}}, "pt-BR", "Olá"},
      {{{"en", "Hello"}, {"pt", "Olá"}}, "pt_PT", "Olá"},
      {{{"en", "Hello"}, {"pt", ""}}, "pt-BR", "Hello"},
      // The script decides between Chinese texts; a region the texts lack takes none of them.
      {{{"en", "Hello"}, {"zh-Hans", "你好"}, {"zh-Hant", "妳好"}}, "zh-TW", "妳好"},
      {{{"en", "Hello"}, {"zh-Hans", "你好"}, {"zh-Hant", "妳好"}}, "zh", "你好"},
      {{{"en", "Hello"}, {"de", "Hallo"}}, "", "Hello"},
  };
  for (const auto& c : cases) {
    // Calls localized() directly, so the language choice is tested apart from the checks made
    // while reading a pack.
    EXPECT_EQ(ProfilePack::localized(c.texts, c.language), c.expected)
        << c.texts.dump() << " in " << c.language;
  }
}

TEST(ProfilePack, EveryLocalisedKeyIsTranslated) {
  auto texts = [](const char* en, const char* de) { return json{{"en", en}, {"de", de}}; };
  json game = minimalGame();
  game["note"] = texts("Note", "Notiz");
  game["caveat"] = texts("Caveat", "Vorsicht");
  game["onlineLine"] = texts("Online", "Online-Zeile");
  game["tips"] = {{{"text", texts("Tip", "Tipp")}, {"credit", texts("Ann", "Anna")}}};
  game["installNotice"] = {{"title", texts("Title", "Titel")},
                           {"message", texts("Message", "Nachricht")},
                           {"confirm", texts("Install", "Installieren")}};
  TuningProfile german = readOne(game, "de");
  EXPECT_EQ(german.note, "Notiz");
  EXPECT_EQ(german.caveat, "Vorsicht");
  EXPECT_EQ(german.onlineLine, "Online-Zeile");
  // This tip has no code, which stays unset and isn't filled with an empty text.
  EXPECT_EQ(german.tips, (std::vector<TuningProfile::Tip>{{"Tipp", std::nullopt, "Anna"}}));
  EXPECT_EQ(german.installNotice, (TuningProfile::Notice{"Titel", "Nachricht", "Installieren"}));
  // The same game is read a second time: the language belongs to the reading, so a change of
  // language needs the pack read again.
  TuningProfile english = readOne(game, "en");
  EXPECT_EQ(english.note, "Note");
  EXPECT_EQ(english.installNotice->confirm, "Install");
}

TEST(ProfilePack, ReadsTheEnvelope) {
  ProfilePack pack = read(document({minimalGame("a", 1), minimalGame("b", 2)}));
  EXPECT_EQ(pack.revision, 2026010500);
  EXPECT_EQ(pack.minimumApp, 0);
  ASSERT_EQ(pack.games.size(), 2u);
  // The games keep the order of the document.
  EXPECT_EQ(pack.games[0].id, "a");
  EXPECT_EQ(pack.games[1].id, "b");
  // A catalogue without games is valid, unlike one without the "games" key.
  EXPECT_TRUE(read(document(json::array())).games.empty());
}

TEST(ProfilePack, EnvelopeRules) {
  // Both ends of the revision range are included: 2026010100 and 2099123199 pass, and the numbers
  // next to them outside the range are refused. Envelope numbers must be written as integers, so
  // 1.0 is refused here although the keys inside a game allow that form.
  const struct {
    const char* what;
    std::function<void(json&)> change;
    bool accepted;
  } cases[] = {
      {"schema 2", [](json& d) { d["schema"] = 2; }, false},
      {"schema 1.0", [](json& d) { d["schema"] = 1.0; }, false},
      {"no schema", [](json& d) { d.erase("schema"); }, false},
      {"lowest revision", [](json& d) { d["revision"] = 2026010100; }, true},
      {"highest revision", [](json& d) { d["revision"] = 2099123199; }, true},
      {"revision too low", [](json& d) { d["revision"] = 2026010099; }, false},
      {"revision too high", [](json& d) { d["revision"] = 2099123200; }, false},
      {"revision as a text", [](json& d) { d["revision"] = "2026010500"; }, false},
      {"revision with a fraction", [](json& d) { d["revision"] = 2026010500.0; }, false},
      {"minimumApp with a fraction", [](json& d) { d["minimumApp"] = 0.0; }, false},
      {"minimumApp at the build", [](json& d) { d["minimumApp"] = 100; }, true},
      {"minimumApp past the build", [](json& d) { d["minimumApp"] = 101; }, false},
      {"negative minimumApp", [](json& d) { d["minimumApp"] = -1; }, false},
      {"no games", [](json& d) { d.erase("games"); }, false},
      {"games as an object", [](json& d) { d["games"] = json::object(); }, false},
      {"game that is a text", [](json& d) { d["games"] = {"hades"}; }, false},
      {"unknown top-level key", [](json& d) { d["comment"] = "hello"; }, true},
  };
  for (const auto& c : cases) {
    json doc = document({minimalGame()});
    c.change(doc);
    if (c.accepted) {
      // Build 100 makes the limit visible: a minimumApp of 100 is accepted and 101 is too new.
      EXPECT_NO_THROW(read(doc, "en", 100)) << c.what;
    } else {
      EXPECT_THROW(read(doc, "en", 100), ProfilePack::Invalid) << c.what;
    }
  }
}

TEST(ProfilePack, InsideAGameWholeNumbersMayBeWrittenWithAFraction) {
  json game = minimalGame("portal", 1);
  // dump() writes this as 16.0, so the reader really meets a number with a fraction part.
  game["number"] = 16.0;
  game["minimumMemoryGB"] = 1.6e1;
  // Both ways of writing a number may stand side by side in one list.
  game["match"]["steamAppIDs"] = {620.0, 400};
  game["defaults"] = {{"frameRateLimit", 60.0}};
  TuningProfile p = readOne(game);
  EXPECT_EQ(p.number, 16);
  EXPECT_EQ(p.minimumMemoryGB, 16);
  EXPECT_EQ(p.match.steamAppIDs, (std::vector<std::int64_t>{620, 400}));
  EXPECT_EQ(p.defaults.frameRateLimit, 60);

  // A fraction that isn't zero, or a number too large to be exact, still refuses the pack.
  for (const json& bad : {json(16.5), json(9007199254740992.0)}) {
    json broken = minimalGame();
    broken["number"] = bad;
    EXPECT_THROW(readOne(broken), ProfilePack::Invalid) << bad;
    broken = minimalGame();
    // Checked again inside a list, whose entries follow the same rule as a single number.
    broken["match"]["steamAppIDs"] = {bad};
    EXPECT_THROW(readOne(broken), ProfilePack::Invalid) << bad;
  }
}

TEST(ProfilePack, TheAppsOwnCatalogIsNeverTooNew) {
  json doc = document({minimalGame()});
  // read() passes the largest build by default. The two are then equal, and only a minimumApp
  // above the build is refused.
  doc["minimumApp"] = std::numeric_limits<std::int64_t>::max();
  EXPECT_NO_THROW(read(doc));
}

TEST(ProfilePack, AtMostAThousandGames) {
  json games = json::array();
  // Ids, exe names and numbers all differ, so the count alone can be the reason when the next game
  // is refused.
  for (int i = 1; i <= 1000; ++i) games.push_back(minimalGame("g" + std::to_string(i), i));
  EXPECT_EQ(read(document(games)).games.size(), 1000u);
  games.push_back(minimalGame("g1001", 1001));
  EXPECT_THROW(read(document(games)), ProfilePack::Invalid);
}

TEST(ProfilePack, RefusesDoubtfulJSON) {
  // These cases are put together as text because a JSON value can't hold a repeated key, a
  // byte-order mark or a trailing comma, and dump() throws on invalid UTF-8. Cutting off the last
  // character, the game's closing brace, makes room for another key.
  const std::string game = minimalGame().dump();
  // Ends inside the open list of games, so each case has to supply the closing "]}" itself.
  const std::string head = R"({"schema":1,"revision":2026010500,"minimumApp":0,"games":[)";
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"not JSON", "schema: 1"},
      {"a list", "[" + game + "]"},
      {"a repeated top-level key", head + game + R"(],"schema":1})"},
      {"a repeated key in a game", head + game.substr(0, game.size() - 1) + R"(,"id":"other"}]})"},
      {"a byte-order mark", "\xEF\xBB\xBF" + head + game + "]}"},
      {"a trailing comma", head + game + ",]}"},
      {"text after the value", head + game + "]} x"},
      {"invalid UTF-8", head + game.substr(0, game.size() - 1) + ",\"searchTerms\":[\"\xFF\"]}]}"},
      // The game is at depth 2, so the value 1 lies at depth 13.
      {"nesting past the limit",
       head + game.substr(0, game.size() - 1) + R"(,"x":[[[[[[[[[[1]]]]]]]]]]}]})"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(ProfilePack::fromData(c.data, "en"), ProfilePack::Invalid) << c.what;
  // An empty list at the limit, and a value one level shallower, are within it.
  EXPECT_NO_THROW(ProfilePack::fromData(
      head + game.substr(0, game.size() - 1) + R"(,"x":[[[[[[[[[[]]]]]]]]]]}]})", "en"));
  // Nine lists instead of ten take up depths 3 to 11, which leaves the value at 12, the deepest
  // level allowed.
  EXPECT_NO_THROW(ProfilePack::fromData(
      head + game.substr(0, game.size() - 1) + R"(,"x":[[[[[[[[[1]]]]]]]]]}]})", "en"));
}

TEST(ProfilePack, RefusesACatalogThatDoesNotCheckOut) {
  // Each game is valid by itself, so the refusal comes from comparing them. In the second row the
  // ids and exe names differ and the number is all they share.
  const struct {
    const char* what;
    json games;
  } cases[] = {
      {"two games with one id", {minimalGame("a", 1), minimalGame("a", 2)}},
      {"two games with one number", {minimalGame("a", 1), minimalGame("b", 1)}},
  };
  for (const auto& c : cases) EXPECT_THROW(read(document(c.games)), ProfilePack::Invalid) << c.what;
  json a = minimalGame("a", 1);
  json b = minimalGame("b", 2);
  // Ids, numbers and exe names differ this time. The shared app id is enough to refuse the pack,
  // since one Steam game would then match two profiles.
  a["match"]["steamAppIDs"] = {620};
  b["match"]["steamAppIDs"] = {620};
  EXPECT_THROW(read(document({a, b})), ProfilePack::Invalid);
}

}  // namespace
}  // namespace ombrel
