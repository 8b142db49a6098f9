/*
 * Checks how what is known about a game becomes an answer: a verdict, whether it is certain, a
 * reason, and the texts that go with them. The first tests pin the rule table and the fixed
 * sentences. The later ones build a Context and follow a game through forEntry, forProfile,
 * fromLabel, unknown or forSteam. An Index is built from the same catalog and list as its Context,
 * because forEntry takes the entry from one and looks up the details in the other. Where sources
 * disagree, the expectations fix which one wins, for example a kernel anti-cheat over a tuned
 * profile.
 */
#include "compat/game_check_answer.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/brand.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

using GameCheck::Answer;
using GameCheck::Context;
using GameCheck::Entry;
using GameCheck::Index;
using GameCheck::Judgement;
using GameCheck::Reason;
using GameCheck::Suggestion;
using GameCheck::Verdict;
using Source = GameCheck::Answer::Source;

// Expected sentences are put together with this name, so they follow a change of the brand.
const std::string N = Brand::name;
const std::string kOtherAntiCheat = "Some Anti-Cheat";

// The default app ID is the one the tests list for the same game, so that profile and list entry
// meet. The 16 GB minimum is what the memory tests compare with 0, 8 and 16 GB.
TuningProfile profile(Support support, std::int64_t appID = 1245620) {
  TuningProfile p;
  p.id = "elden-ring";
  p.title = "Elden Ring";
  p.support = support;
  p.match.steamAppIDs = {appID};
  p.minimumMemoryGB = 16;
  return p;
}

// Everything after the ID is optional, so a test can list a game for its anti-cheats alone,
// without a verdict.
CompatDB::Entry listed(std::string title, std::optional<std::int64_t> id,
                       std::optional<CompatDB::Verdict> verdict = std::nullopt,
                       std::vector<AntiCheat> antiCheats = {},
                       std::optional<std::string> reason = std::nullopt) {
  CompatDB::Entry e;
  e.title = std::move(title);
  e.steamAppID = id;
  e.verdict = verdict;
  e.antiCheats = std::move(antiCheats);
  e.reason = std::move(reason);
  return e;
}

// The defaults add nothing of their own to an answer: 32 GB is above the minimum in profile(), and
// the board is null. The chip is matched against player reports, and "en_US" decides how dates are
// written.
Context context(std::vector<TuningProfile> catalog = {}, CompatDB db = CompatDB(),
                std::int64_t memoryGB = 32, std::shared_ptr<const PlayerReportBoard> board = {}) {
  return Context{
      std::move(catalog), std::move(db),
      EngineFeatures(),   GameCheck::MacFacts{"Apple M2 Pro", memoryGB, "macOS 26.5", std::nullopt},
      std::move(board),   "en_US"};
}

TEST(GameCheckJudge, TagTableRowByRow) {
  struct Case {
    const char* tag;
    // Outranks a friendly tag: "Likely to run · DirectX 11" with this set is a certain antiCheat
    // block.
    bool blocksPlay;
    // Whether the game has its own Linux version. It turns "Likely to run · DirectX 11" into a
    // certain macVersion, but the rules for blocks, single-player and "not yet" come before it.
    bool mac;
    Judgement expected;
  };
  using V = Verdict;
  using R = Reason;
  // Tags are matched character by character. The kernel tag with a straight apostrophe is a block,
  // while the same words with a curly one fit no rule and end as noData. Changing the punctuation
  // of a tag therefore changes the verdict.
  const Case cases[] = {
      {"Not on Mac · publisher block", true, true, {V::doesntWork, true, R::publisherBlock}},
      {"Likely to run · DirectX 11", true, false, {V::doesntWork, true, R::antiCheat}},
      {"Kernel anti-cheat · won't run", false, true, {V::doesntWork, true, R::antiCheat}},
      {"Kernel anti-cheat · won’t run", false, false, {V::unknown, false, R::noData}},
      {"Anti-cheat · online may not work", false, true, {V::doesntWork, false, R::onlineAntiCheat}},
      {"Anti-cheat · may not run", false, false, {V::doesntWork, false, R::unconfirmedAntiCheat}},
      {"Anti-cheat · online may break",
       false,
       false,
       {V::worksWithNotes, false, R::onlineMayBreak}},
      {"Single-player only", false, true, {V::worksWithNotes, false, R::singlePlayerOnly}},
      {"Single-player only · BattlEye",
       false,
       false,
       {V::worksWithNotes, false, R::singlePlayerOnly}},
      {"DirectX 12 · not yet", false, true, {V::doesntWork, true, R::notYet}},
      {"Likely to run · DirectX 11", false, true, {V::works, true, R::macVersion}},
      {"DirectX 12 · experimental", false, false, {V::unknown, false, R::directX12Experimental}},
      {"Should run · DirectX 11", false, false, {V::worksWithNotes, false, R::notTested}},
      {"Likely to run · DirectX 9", false, false, {V::worksWithNotes, false, R::notTested}},
      {"Runs · DirectX 9 · may be slower", false, false, {V::worksWithNotes, false, R::notTested}},
      {"May run · Vulkan", false, false, {V::unknown, false, R::mayRun}},
      {"Not supported yet · Rockstar Games Launcher",
       false,
       false,
       {V::unknown, false, R::launcherNotSupported}},
      {"Untested", false, false, {V::unknown, false, R::noData}},
      {"", false, false, {V::unknown, false, R::noData}},
      // Tags that two rules fit: the earlier rule wins.
      {"DirectX 12 · experimental", false, true, {V::works, true, R::macVersion}},
      {"Should run · DirectX 12 · experimental",
       false,
       false,
       {V::unknown, false, R::directX12Experimental}},
      {"Single-player only · not yet", false, false, {V::worksWithNotes, false, R::singlePlayerOnly}},
      {"Runs · not yet", false, false, {V::doesntWork, true, R::notYet}},
      {"May run · experimental", false, false, {V::unknown, false, R::directX12Experimental}},
  };
  for (const Case& c : cases) {
    // The tag alone doesn't name a failing row, since some tags are listed once with mac set and
    // once without.
    EXPECT_EQ(GameCheck::judge(c.tag, c.blocksPlay, c.mac), c.expected) << c.tag << " " << c.mac;
  }
}

TEST(GameCheckTexts, VerdictTitles) {
  struct Case {
    Verdict verdict;
    bool certain;
    Reason reason;
    const char* title;
  };
  // An uncertain verdict softens the title to "Should work" or "Probably doesn’t work". The notYet
  // reason is the exception among the failures: it reads "Doesn’t work yet" whether certain or
  // not.
  const Case cases[] = {
      {Verdict::works, false, Reason::tuned, "Works"},
      {Verdict::worksWithNotes, true, Reason::tuned, "Works, with notes"},
      {Verdict::worksWithNotes, false, Reason::notSignedOff, "Should work, with notes"},
      {Verdict::doesntWork, true, Reason::notYet, "Doesn’t work yet"},
      {Verdict::doesntWork, false, Reason::notYet, "Doesn’t work yet"},
      {Verdict::doesntWork, true, Reason::antiCheat, "Doesn’t work"},
      {Verdict::doesntWork, false, Reason::onlineAntiCheat, "Probably doesn’t work"},
      {Verdict::unknown, true, Reason::noData, "Not known yet"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameCheck::title(c.verdict, c.certain, c.reason), c.title) << c.title;
  }
}

TEST(GameCheckTexts, ReasonSentences) {
  const std::pair<Reason, std::string> cases[] = {
      {Reason::tested, "Tested on " + N + " and plays well with its standard settings."},
      {Reason::tuned, "It has settings of its own, from frame-by-frame profiling."},
      {Reason::macVersion, "It has its own Linux version on Steam."},
      {Reason::notSignedOff, "It’s in " + N + "’s catalog. We haven’t signed it off yet."},
      {Reason::notTested,
       "Its graphics are the kind " + N + " runs. Nobody here has played it yet."},
      {Reason::singlePlayerOnly, "Single-player works. Online play doesn’t."},
      {Reason::onlineMayBreak, "It runs today, but a game patch can stop its anti-cheat."},
      {Reason::antiCheat, "Its anti-cheat blocks every Linux tool, " + N + " included."},
      {Reason::onlineAntiCheat,
       "Its online play needs an anti-cheat that doesn’t work under Wine."},
      {Reason::unconfirmedAntiCheat, "It uses an anti-cheat that isn’t known to work under Wine."},
      {Reason::publisherBlock, "The publisher’s launcher refuses to start on Linux."},
      {Reason::notYet, "It needs graphics " + N + " doesn’t run yet."},
      {Reason::directX12Experimental, "It needs DirectX 12, which is experimental in " + N +
                                          ": turn on Try DirectX 12 in the game’s settings."},
      {Reason::mayRun, "It may run. Nobody here has checked it."},
      {Reason::launcherNotSupported, "It runs inside a launcher " + N + " doesn’t support yet."},
      {Reason::noData, N + " knows this game but not how it runs."},
      {Reason::notInList, N + " doesn’t know this game yet."},
      {Reason::notOnSteam, "Steam has no game with this app ID."},
  };
  // A new Reason fails here until it gets a row. Just the sizes are compared, so every row needs a
  // reason of its own.
  ASSERT_EQ(std::size(cases), allCases<Reason>().size());
  for (const auto& [reason, text] : cases) {
    EXPECT_EQ(GameCheck::sentence(reason, false), text) << rawValue(reason);
  }
  // The second argument switches the DirectX 12 sentence from telling the player to turn the
  // setting on to saying that it is on by default.
  EXPECT_EQ(GameCheck::sentence(Reason::directX12Experimental, true),
            "It needs DirectX 12, which is experimental in " + N +
                ". Try DirectX 12 is on by default for this game.");
}

TEST(GameCheckTexts, SuggestionSentences) {
  // The flags change the wording: tryIt(true) adds "in Steam", and publisherDecides(true) adds the
  // sentence about anti-cheat. The game ID held by showGame doesn't appear in its text.
  const std::pair<Suggestion, std::string> cases[] = {
      {Suggestion::showGame("g"), "It’s in your library. Its page has Play and its settings."},
      {Suggestion::macVersion(),
       "Steam lists a Linux version. Play that one: it will usually run better."},
      {Suggestion::tryIt(true),
       "Try it. Install it in Steam and press Play. If it doesn’t start, send a report."},
      {Suggestion::tryIt(false),
       "Try it. Install it and press Play. If it doesn’t start, send a report."},
      {Suggestion::vote(), "Vote for it. The top game each month is the next one we tune."},
      {Suggestion::lookUpOnSteam(),
       "Look it up on Steam. " + N +
           " reads which DirectX it needs. Only the name or app ID goes to Steam."},
      {Suggestion::publisherDecides(true),
       "This is up to the game’s publisher. " + N + " never works around anti-cheat."},
      {Suggestion::publisherDecides(false), "This is up to the game’s publisher."},
  };
  for (const auto& [suggestion, text] : cases) EXPECT_EQ(suggestion.text(), text);
}

TEST(GameCheckCatalogAnswer, TunedGameWithEnoughMemoryWorks) {
  const auto ctx = context({profile(Support::tuned)});
  // One profile with an empty list and an empty library gives a single entry, so front() is that
  // game. Later tests rely on the same shortcut.
  const Index index(ctx.catalog, ctx.db, {});
  Entry entry = index.entries().front();
  Answer answer = Answer::forEntry(entry, ctx);
  EXPECT_EQ(answer.verdict, Verdict::works);
  EXPECT_TRUE(answer.certain);
  EXPECT_EQ(answer.reason, Reason::tuned);
  EXPECT_EQ(answer.verdictTitle(), "Works");
  EXPECT_EQ(answer.label, "Tuned");
  EXPECT_EQ(answer.line, "Profiled frame by frame, with settings of its own.");
  // profile() sets no graphics fields, so this is the path that a profile's defaults lead to.
  EXPECT_EQ(answer.graphics, "DirectX 11 → Wine’s OpenGL renderer");
  EXPECT_EQ(answer.source, Source::catalog);
  // A tuned profile without a test date has no checked line. A supported one in the same state
  // says that the date isn't recorded, as CheckedLines shows.
  EXPECT_EQ(answer.checked, std::nullopt);
  EXPECT_TRUE(answer.notes.empty());
  EXPECT_TRUE(answer.suggestions.empty());

  // A game that simply works has nothing to suggest until it is in the library. Then showGame
  // carries the gameID set here, not the entry's own ID.
  entry.gameID = "elden-ring";
  entry.inLibrary = true;
  answer = Answer::forEntry(entry, ctx);
  EXPECT_EQ(answer.suggestions, (std::vector<Suggestion>{Suggestion::showGame("elden-ring")}));
  EXPECT_TRUE(answer.inLibrary);
}

// A catalog answer's own words go through the string table, the graphics path too.
TEST(GameCheckCatalogAnswer, EveryOwnTextIsLookedUp) {
  // With this table a looked-up text comes back in square brackets, so a text that skips the
  // lookup shows up without them.
  const auto texts = testing::bracketed();
  const auto answer = [](Support support) {
    const auto ctx = context({profile(support)});
    return Answer::forEntry(Index(ctx.catalog, ctx.db, {}).entries().front(), ctx);
  };
  struct Case {
    const char* what;
    // A function, so that each answer is built when its row is checked. The result is optional
    // because the graphics path and the checked line can be absent; the verdict title is wrapped
    // to fit.
    std::function<std::optional<std::string>()> text;
    std::string expected;
  };
  const Case cases[] = {
      {"the graphics path", [&] { return answer(Support::tuned).graphics; },
       "[DirectX 11 → Wine’s OpenGL renderer]"},
      {"the verdict", [&] { return std::optional(answer(Support::tuned).verdictTitle()); },
       "[Works]"},
      {"an undated test", [&] { return answer(Support::supported).checked; },
       "[Tested on " + N + ". The date isn’t recorded yet.]"},
      {"a game not signed off", [&] { return answer(Support::preview).checked; },
       "[Not signed off yet.]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
}

TEST(GameCheckCatalogAnswer, TooLittleMemoryAddsANoteAndKeepsTheReason) {
  // 8 GB is less than the 16 GB the profile asks for. That lowers the verdict from works to
  // worksWithNotes, but the answer stays certain and its reason stays tuned.
  auto answer = Answer::forProfile(profile(Support::tuned), context({}, CompatDB(), 8));
  EXPECT_EQ(answer.verdict, Verdict::worksWithNotes);
  EXPECT_TRUE(answer.certain);
  EXPECT_EQ(answer.reason, Reason::tuned);
  EXPECT_EQ(answer.verdictTitle(), "Works, with notes");
  EXPECT_EQ(answer.notes,
            (std::vector<std::string>{"It needs 16 GB of memory. This computer has 8 GB."}));
  // 0 is below 16 as well, so a bare comparison would add the note. It has to count as no reading
  // at all.
  EXPECT_TRUE(Answer::forProfile(profile(Support::tuned), context({}, CompatDB(), 0)).notes.empty())
      << "memory that reads as 0 gives no note";
  // Exactly the minimum is enough, so the note is for less than 16 GB.
  EXPECT_TRUE(
      Answer::forProfile(profile(Support::tuned), context({}, CompatDB(), 16)).notes.empty());
}

TEST(GameCheckCatalogAnswer, PreviewAndTuningAreNotSignedOff) {
  for (Support support : {Support::preview, Support::tuning}) {
    auto answer = Answer::forProfile(profile(support), context());
    EXPECT_EQ(answer.verdict, Verdict::worksWithNotes);
    // Being uncertain is what makes the title "Should work, with notes" here. The memory case
    // above has the same verdict but is certain, and reads "Works, with notes".
    EXPECT_FALSE(answer.certain);
    EXPECT_EQ(answer.reason, Reason::notSignedOff);
    EXPECT_EQ(answer.verdictTitle(), "Should work, with notes");
    EXPECT_EQ(answer.checked, "Not signed off yet.");
  }
  EXPECT_EQ(Answer::forProfile(profile(Support::preview), context()).line,
            "Expected to work, but we haven’t signed it off yet. Tell us how it runs.");
  EXPECT_EQ(Answer::forProfile(profile(Support::tuning), context()).label, "Being tuned");
}

TEST(GameCheckCatalogAnswer, CheckedLines) {
  auto supported = profile(Support::supported);
  auto answer = Answer::forProfile(supported, context());
  EXPECT_EQ(answer.reason, Reason::tested);
  EXPECT_EQ(answer.checked, "Tested on " + N + ". The date isn’t recorded yet.");
  EXPECT_EQ(answer.label, "Supported");
  EXPECT_EQ(answer.line, "Tested on " + N + " and plays well with its standard settings.");

  // The three values are the date, the app version and the engine version. The first two go into
  // the checked line, with the date written out for the locale, and the third becomes the answer's
  // engine.
  supported.lastTested = TuningProfile::Tested{"2025-03-03", "1.4", "wine-20250301.2"};
  answer = Answer::forProfile(supported, context());
  EXPECT_EQ(answer.checked, "Last tested March 3, 2025 with " + N + " 1.4");
  EXPECT_EQ(answer.engine, "wine-20250301.2");
  // A date that can't be read is shown as it stands. The empty version drops the whole "with"
  // part, and the empty engine becomes nullopt, not an empty string.
  supported.lastTested = TuningProfile::Tested{"someday", "", ""};
  answer = Answer::forProfile(supported, context());
  EXPECT_EQ(answer.checked, "Last tested someday");
  EXPECT_EQ(answer.engine, std::nullopt);
}

TEST(GameCheckCatalogAnswer, OnlinePlay) {
  auto single = profile(Support::supported);
  single.online = OnlinePlay::singlePlayerOnly;
  single.onlineLine = "Online needs the Windows kernel.";
  single.caveat = "Cutscenes stutter.";
  auto answer = Answer::forProfile(single, context());
  // Without the online setting a supported profile has the reason tested. singlePlayerOnly
  // replaces that reason and lowers the verdict, yet the answer stays certain.
  EXPECT_EQ(answer.verdict, Verdict::worksWithNotes);
  EXPECT_EQ(answer.reason, Reason::singlePlayerOnly);
  EXPECT_TRUE(answer.certain);
  // The order counts: the line about online play comes before the caveat.
  EXPECT_EQ(answer.notes,
            (std::vector<std::string>{"Online needs the Windows kernel.", "Cutscenes stutter."}));

  auto mayBreak = profile(Support::tuned);
  mayBreak.online = OnlinePlay::mayBreak;
  EXPECT_EQ(Answer::forProfile(mayBreak, context()).reason, Reason::onlineMayBreak);

  auto unknownOnline = profile(Support::tuned);
  unknownOnline.online = OnlinePlay::unknown;
  // Unlike the two settings above, unknown online play leaves the reason alone and just adds a
  // note. With 8 GB the memory note joins it and comes last.
  answer = Answer::forProfile(unknownOnline, context({}, CompatDB(), 8));
  EXPECT_EQ(answer.verdict, Verdict::worksWithNotes);
  EXPECT_EQ(answer.reason, Reason::tuned);
  EXPECT_EQ(answer.notes,
            (std::vector<std::string>{"Online play isn’t checked yet.",
                                      "It needs 16 GB of memory. This computer has 8 GB."}));
}

TEST(GameCheckCatalogAnswer, KernelAntiCheatFromTheListBlocks) {
  // The listing has no verdict, so the anti-cheats alone have to cause the block. Riot Vanguard
  // does so even for a tuned profile.
  const CompatDB db(1, {listed("Elden Ring", 1245620, std::nullopt,
                               {AntiCheat::riotVanguard(), AntiCheat::vac()})});
  auto ctx = context({profile(Support::tuned)}, db);
  const Index index(ctx.catalog, ctx.db, {});
  auto answer = Answer::forEntry(index.entries().front(), ctx);
  EXPECT_EQ(answer.verdict, Verdict::doesntWork);
  EXPECT_TRUE(answer.certain);
  EXPECT_EQ(answer.reason, Reason::antiCheat);
  EXPECT_EQ(answer.verdictTitle(), "Doesn’t work");
  // A label is the tag with its middle dot turned into a comma: "Kernel anti-cheat · won't run" is
  // the tag that judge() knows, and this is the form shown.
  EXPECT_EQ(answer.label, "Kernel anti-cheat, won't run");
  EXPECT_EQ(answer.line, "Uses " + AntiCheat::riotVanguard().rawValue +
                             ", which needs the Windows kernel. No Linux tool can run it.");
  EXPECT_EQ(answer.antiCheats, (std::vector<std::string>{AntiCheat::riotVanguard().rawValue}))
      << "harmless ones are left out";
  EXPECT_EQ(answer.suggestions, (std::vector<Suggestion>{Suggestion::publisherDecides(true)}));
}

TEST(GameCheckCatalogAnswer, ProfilesOwnAntiCheatJoinsTheList) {
  auto p = profile(Support::tuned);
  // The profile holds the anti-cheat as a plain name. It must be recognised as the same kind that
  // a list entry names, or it would not block here, where the list is empty.
  p.antiCheat = AntiCheat::ricochet().rawValue;
  auto answer = Answer::forProfile(p, context());
  EXPECT_EQ(answer.reason, Reason::antiCheat);
  EXPECT_EQ(answer.antiCheats, (std::vector<std::string>{AntiCheat::ricochet().rawValue}));
  p.antiCheat = AntiCheat::battlEye().rawValue;
  answer = Answer::forProfile(p, context());
  EXPECT_EQ(answer.reason, Reason::tuned) << "an anti-cheat with a Linux opt-in doesn't block";
  // BattlEye is still shown although it doesn't block, unlike VAC in the test above, which is left
  // out as harmless.
  EXPECT_EQ(answer.antiCheats, (std::vector<std::string>{AntiCheat::battlEye().rawValue}));
}

TEST(GameCheckCatalogAnswer, ListedBlocksOverrideTheLevel) {
  struct Case {
    CompatDB::Verdict verdict;
    Reason reason;
  };
  for (const Case& c : {Case{CompatDB::Verdict::wontRun, Reason::antiCheat},
                        Case{CompatDB::Verdict::publisherBlock, Reason::publisherBlock}}) {
    const CompatDB db(1, {listed("Elden Ring", 1245620, c.verdict, {}, "Listed reason.")});
    // On its own, a preview profile gives an uncertain worksWithNotes. Both listed verdicts turn
    // that into a certain doesntWork, and the listed reason replaces the profile's own line.
    auto answer = Answer::forProfile(profile(Support::preview), context({}, db));
    EXPECT_EQ(answer.verdict, Verdict::doesntWork);
    EXPECT_EQ(answer.reason, c.reason);
    EXPECT_EQ(answer.line, "Listed reason.");
    EXPECT_TRUE(answer.certain);
  }
}

TEST(GameCheckCatalogAnswer, ProfileThatLeftTheCatalogIsUnknown) {
  // The entry points at the catalog ID "gone", while the catalog in the default context is empty.
  // An entry kept from an earlier catalog looks the same. The answer falls back to notFound but
  // keeps the entry's title.
  const Entry entry("catalog:gone", "Gone Game", 77, {"Gone Game"}, Entry::Source::catalog("gone"));
  auto answer = Answer::forEntry(entry, context());
  EXPECT_EQ(answer.source, Source::notFound);
  EXPECT_EQ(answer.title, "Gone Game");
  EXPECT_EQ(answer.reason, Reason::notInList);
}

TEST(GameCheckListAnswer, NotYetHasNoSuggestions) {
  const CompatDB db(1, {listed("Starfield", 1716740, CompatDB::Verdict::notYet)});
  const auto ctx = context({}, db);
  const Index index({}, db, {});
  auto answer = Answer::forEntry(index.entries().front(), ctx);
  EXPECT_EQ(answer.label, "DirectX 12, not yet");
  EXPECT_EQ(answer.verdict, Verdict::doesntWork);
  EXPECT_TRUE(answer.certain);
  EXPECT_EQ(answer.reason, Reason::notYet);
  EXPECT_EQ(answer.verdictTitle(), "Doesn’t work yet");
  EXPECT_EQ(answer.source, Source::list);
  // There is nothing to try and no vote to offer, although a game that isn't known at all gets
  // both.
  EXPECT_TRUE(answer.suggestions.empty());
}

TEST(GameCheckListAnswer, ExperimentalDirectX12) {
  const CompatDB db(1, {listed("Starfield", 1716740, CompatDB::Verdict::notYet)});
  auto ctx = context({}, db);
  // The listing is the same as in the test above. This engine feature alone turns the certain
  // notYet into an unknown verdict with two suggestions.
  ctx.features = EngineFeatures({std::string(EngineFeature::dxmtD3D12Experimental)});
  // The temporary Index lives until the end of this full expression, so the entry that front()
  // refers to is valid while forEntry runs.
  auto answer = Answer::forEntry(Index({}, db, {}).entries().front(), ctx);
  EXPECT_EQ(answer.verdict, Verdict::unknown);
  EXPECT_EQ(answer.reason, Reason::directX12Experimental);
  EXPECT_EQ(answer.suggestions,
            (std::vector<Suggestion>{Suggestion::tryIt(true), Suggestion::lookUpOnSteam()}));
  EXPECT_EQ(answer.reasonSentence(), "It needs DirectX 12, which is experimental in " + N +
                                         ": turn on Try DirectX 12 in the game’s settings.");
  // reasonSentence() goes by the answer's line: replacing just that text, with the reason
  // unchanged, switches the sentence to the "on by default" wording.
  answer.line = CompatLabels::dx12OnByDefaultLine();
  EXPECT_EQ(answer.reasonSentence(), "It needs DirectX 12, which is experimental in " + N +
                                         ". Try DirectX 12 is on by default for this game.");
}

TEST(GameCheckListAnswer, CheckedLines) {
  auto dated = listed("A", 1, CompatDB::Verdict::onlineMayFail);
  dated.checked = "2025-03-03";
  auto badDay = dated;
  // There is no month 13 and no day 40, so this can't be written out as a date and appears below
  // as typed.
  badDay.checked = "2025-13-40";
  auto undated = listed("B", 2, CompatDB::Verdict::onlineMayFail);
  const auto withAntiCheat = listed("C", 3, std::nullopt, {AntiCheat::battlEye()});
  // The game's own files win over the list: the entry has a date, but the line doesn't mention it.
  EXPECT_EQ(GameCheck::listCheckedLine(dated, true, "en_US"),
            "From the game’s own files on this computer. We haven’t tested it.");
  EXPECT_EQ(GameCheck::listCheckedLine(std::nullopt, false, "en_US"), std::nullopt);
  EXPECT_EQ(GameCheck::listCheckedLine(dated, false, "en_US"),
            "From " + N +
                "’s list, checked March 3, 2025. Read from public sources, not tested with " + N +
                ".");
  // The locale changes how the date is written and nothing else. The sentence around it is not
  // translated by it.
  EXPECT_EQ(GameCheck::listCheckedLine(dated, false, "fr"),
            "From " + N +
                "’s list, checked 3 mars 2025. Read from public sources, not tested with " + N +
                ".");
  EXPECT_EQ(GameCheck::listCheckedLine(badDay, false, "en_US"),
            "From " + N +
                "’s list, checked 2025-13-40. Read from public sources, not tested with " + N +
                ".");
  // Without a verdict of its own, the entry's value lies in its anti-cheats, so the line names
  // where those come from.
  EXPECT_EQ(GameCheck::listCheckedLine(withAntiCheat, false, "en_US"),
            "Its anti-cheat comes from the AreWeAntiCheatYet list. Not tested with " + N + ".");
  // A verdict without a date and without anti-cheats gives no line at all.
  EXPECT_EQ(GameCheck::listCheckedLine(undated, false, "en_US"), std::nullopt);
}

TEST(GameCheckLabelAnswer, MacVersionNote) {
  // The first note is recognised by its title. It sets hasMacVersion and is taken out of the
  // notes, so "Other.", which has no title, is the one that remains.
  CompatLabel label{"Likely to run · DirectX 11",
                    "Looks fine.",
                    false,
                    {{"Has a Mac version", "Steam has a Mac build."}, {std::nullopt, "Other."}}};
  // The fifth argument is the caller's own knowledge of a Linux version. It is false here, so the
  // flag can come from the note alone.
  auto answer = Answer::fromLabel(label, "Game", 5, {}, false, Source::list);
  EXPECT_TRUE(answer.hasMacVersion);
  EXPECT_EQ(answer.reason, Reason::macVersion);
  EXPECT_EQ(answer.verdict, Verdict::works);
  EXPECT_EQ(answer.notes, (std::vector<std::string>{"Other."}));
  EXPECT_EQ(answer.label, "Likely to run, DirectX 11");
  // This is the sole suggestion: trying the game or voting for it is not offered beside its own
  // Linux version.
  EXPECT_EQ(answer.makeSuggestions(), (std::vector<Suggestion>{Suggestion::macVersion()}));

  // Just the tag changes. The flag is still set from the note, but judge() reaches the "not yet"
  // rule before the one for a Linux version.
  label.tag = "DirectX 12 · not yet";
  answer = Answer::fromLabel(label, "Game", 5, {}, false, Source::list);
  EXPECT_TRUE(answer.hasMacVersion);
  EXPECT_EQ(answer.reason, Reason::notYet) << "an earlier rule of the table holds";

  // Without the note, the caller's own knowledge of a Mac version counts the same.
  const CompatLabel plain{"DirectX 12 · experimental", "Maybe.", false, {}};
  answer = Answer::fromLabel(plain, "Game", 5, {}, true, Source::list);
  EXPECT_TRUE(answer.hasMacVersion);
  EXPECT_EQ(answer.reason, Reason::macVersion);
  answer = Answer::fromLabel(plain, "Game", 5, {}, false, Source::list);
  EXPECT_FALSE(answer.hasMacVersion);
  EXPECT_EQ(answer.reason, Reason::directX12Experimental);
}

TEST(GameCheckLabelAnswer, KernelAntiCheatReplacesTheLabel) {
  const CompatLabel label{"Likely to run · DirectX 11", "Looks fine.", false, {}};
  // VAC comes first in the list and must be passed over. The line then names Ricochet, the one
  // that blocks, and the promising label is dropped.
  auto answer = Answer::fromLabel(label, "Game", 5, {AntiCheat::vac(), AntiCheat::ricochet()},
                                  false, Source::steam);
  EXPECT_EQ(answer.verdict, Verdict::doesntWork);
  EXPECT_TRUE(answer.certain);
  EXPECT_EQ(answer.reason, Reason::antiCheat);
  EXPECT_EQ(answer.label, "Kernel anti-cheat, won't run");
  EXPECT_EQ(answer.line, "Uses " + AntiCheat::ricochet().rawValue +
                             ", which needs the Windows kernel. No Linux tool can run it.");
  const CompatLabel blocked{"Not on Mac · publisher block", "Blocked.", true, {}};
  // A publisher block is kept even with a kernel anti-cheat present, so the reason doesn't change
  // to antiCheat and the label keeps its line.
  answer = Answer::fromLabel(blocked, "Game", 5, {AntiCheat::ricochet()}, false, Source::list);
  EXPECT_EQ(answer.reason, Reason::publisherBlock);
  EXPECT_EQ(answer.line, "Blocked.");
  // A label that already says the anti-cheat blocks play keeps its own words.
  const CompatLabel own{"Kernel anti-cheat · won't run", "Its own words.", true, {}};
  answer = Answer::fromLabel(own, "Game", 5, {AntiCheat::ricochet()}, false, Source::list);
  EXPECT_EQ(answer.reason, Reason::antiCheat);
  EXPECT_EQ(answer.line, "Its own words.");
}

TEST(GameCheckLibraryAnswer, ScannedLabelReplacesTheListsAndMeetsThePlayers) {
  // The label from the scan wins over the list entry for the same app ID. Player reports are added
  // to the answer without changing its verdict.
  const GameItem::Compat scanned{"Should run · DirectX 11", "Its files look right.", false};
  GameItem game;
  game.id = "steam:367520";
  game.title = "Hollow Knight";
  game.support = scanned;
  game.inLibrary = true;
  game.steamAppID = 367520;
  const CompatDB db(1, {listed("Hollow Knight", 367520)});
  // A row holds the app ID, the counts for great, playable and problems, the time of the latest
  // report, and the same three counts for each chip. 1740960000 is midnight UTC on March 3, 2025,
  // so the expected date needs the day taken in UTC; a zone further west would give March 2.
  auto board = std::make_shared<FixedPlayerReportBoard>(std::vector<FixedPlayerReportBoard::Row>{
      {367520, {3, 1, 0, 1740960000, {{"M2 Pro", 2, 0, 0}, {"M1", 1, 1, 0}}}}});
  const auto ctx = context({}, db, 32, board);
  const Index index({}, db, {game});
  auto answer = Answer::forEntry(index.entries().front(), ctx);
  EXPECT_EQ(answer.label, "Should run, DirectX 11");
  EXPECT_EQ(answer.line, "Its files look right.");
  EXPECT_EQ(answer.reason, Reason::notTested);
  EXPECT_EQ(answer.verdictTitle(), "Should work, with notes");
  EXPECT_EQ(answer.checked, "From the game’s own files on this computer. We haven’t tested it.");
  EXPECT_EQ(answer.gameID, "steam:367520");
  EXPECT_EQ(answer.suggestions,
            (std::vector<Suggestion>{Suggestion::showGame("steam:367520"), Suggestion::vote()}));
  EXPECT_EQ(answer.players, "Great 3, Playable 1, Had problems 0.");
  // Both chips have two answers: 2+0+0 for M2 Pro and 1+1+0 for M1. M1 comes first although the
  // board lists it second, so board order doesn't settle the tie.
  EXPECT_EQ(answer.playersMacs, "Their computers: M1 (2), M2 Pro (2).");
  // The context says "Apple M2 Pro" and the board "M2 Pro", so the maker's name must not get in
  // the way of the match.
  EXPECT_EQ(answer.playersLikeThisMac,
            "On computers with an M2 Pro: Great 2, Playable 0, Had problems 0.");
  EXPECT_EQ(answer.playersNote,
            "Latest report March 3, 2025. Their answers, not our measurements.");

  // The copy changes the chip and nothing else. A chip that has no row on the board gives no line,
  // instead of one full of zeros.
  auto onLinux = ctx;
  onLinux.mac.chip = "AMD Ryzen 7 7840U";
  EXPECT_EQ(Answer::forEntry(index.entries().front(), onLinux).playersLikeThisMac, std::nullopt);
}

TEST(GameCheckUnknownAnswer, TypedNameAndAppID) {
  // Without an app ID the game can't be tied to Steam, so the advice is tryIt(false), which
  // doesn't mention it.
  auto answer = Answer::unknown("Some Game", std::nullopt, context());
  EXPECT_EQ(answer.title, "Some Game");
  EXPECT_EQ(answer.source, Source::notFound);
  EXPECT_EQ(answer.reason, Reason::notInList);
  EXPECT_EQ(answer.verdictTitle(), "Not known yet");
  EXPECT_EQ(answer.suggestions,
            (std::vector<Suggestion>{Suggestion::tryIt(false), Suggestion::vote(),
                                     Suggestion::lookUpOnSteam()}));
  // With just an ID, the title is made from it and the advice changes to tryIt(true).
  answer = Answer::unknown(std::nullopt, 4000, context());
  EXPECT_EQ(answer.title, "Steam app 4000");
  EXPECT_EQ(answer.suggestions.front(), Suggestion::tryIt(true));
  // With neither a name nor an ID the title is empty, not a made-up "Steam app" text.
  EXPECT_EQ(Answer::unknown(std::nullopt, std::nullopt, context()).title, "");
}

TEST(GameCheckUnknownAnswer, NoPlayersWithoutAnswers) {
  // The totals are all 0 while the chip row has three answers. The total line and the note depend
  // on the totals, and the chip line on its own counts, so here the last one appears alone.
  auto board = std::make_shared<FixedPlayerReportBoard>(
      std::vector<FixedPlayerReportBoard::Row>{{4000, {0, 0, 0, 1740960000, {{"M1", 3, 0, 0}}}}});
  auto answer = Answer::unknown(std::nullopt, 4000, context({}, CompatDB(), 32, board));
  EXPECT_EQ(answer.players, std::nullopt);
  EXPECT_EQ(answer.playersNote, std::nullopt);
  EXPECT_EQ(answer.playersMacs, "Their computers: M1 (3).");
}

// The name and DirectX version are optional because the store may give neither. Take care with the
// order: mac is the last parameter here but comes before directX in AppDetails.
SteamStoreAPI::AppDetails details(std::int64_t id, bool found, std::optional<std::string> name,
                                  std::optional<std::int64_t> directX, bool mac = false) {
  return SteamStoreAPI::AppDetails{
      id, found, std::move(name), mac, directX, std::nullopt, Date::fromUnixSeconds(1740960000)};
}

TEST(GameCheckSteamAnswer, NotOnSteam) {
  const auto ctx = context();
  // The second argument says that Steam has no such app. The index is empty, so nothing else can
  // supply an answer, and the title is made from the ID.
  auto answer = Answer::forSteam(details(999, false, std::nullopt, std::nullopt), Index(), ctx);
  EXPECT_EQ(answer.title, "Steam app 999");
  EXPECT_EQ(answer.reason, Reason::notOnSteam);
  EXPECT_EQ(answer.reasonSentence(), "Steam has no game with this app ID.");
  EXPECT_TRUE(answer.suggestions.empty());
}

TEST(GameCheckSteamAnswer, AnIndexEntryWins) {
  const auto ctx = context({profile(Support::tuned)});
  const Index index(ctx.catalog, ctx.db, {});
  // The details say that the app wasn't found, but the index has an entry with this app ID. That
  // entry decides, so the catalog answer comes back.
  auto answer = Answer::forSteam(details(1245620, false, std::nullopt, std::nullopt), index, ctx);
  EXPECT_EQ(answer.source, Source::catalog);
  EXPECT_EQ(answer.reason, Reason::tuned);
}

TEST(GameCheckSteamAnswer, FromTheStoresFacts) {
  const auto ctx = context();
  auto answer = Answer::forSteam(details(4000, true, "Garry's Mod", 9), Index(), ctx);
  EXPECT_EQ(answer.source, Source::steam);
  EXPECT_EQ(answer.title, "Garry's Mod");
  // The date is the read time fixed in details(), written out for the context's locale.
  EXPECT_EQ(answer.checked,
            "From the game’s Steam page, read March 3, 2025. We haven’t tested it.");
  // Without this check the loop below would pass on an empty list and prove nothing.
  EXPECT_FALSE(answer.suggestions.empty());
  for (const auto& s : answer.suggestions) {
    EXPECT_NE(s.kind, Suggestion::Kind::lookUpOnSteam) << "already looked up";
  }

  // An empty name counts as a missing one, so the title is made from the ID.
  auto unnamed = Answer::forSteam(details(4001, true, "", 11), Index(), ctx);
  EXPECT_EQ(unnamed.title, "Steam app 4001");

  // The context has no engine features, so DirectX 12 ends as notYet and not as experimental, in
  // the same way as a listed game.
  auto dx12 = Answer::forSteam(details(4002, true, "New Game", 12), Index(), ctx);
  EXPECT_EQ(dx12.reason, Reason::notYet);
  EXPECT_EQ(dx12.graphics, std::nullopt) << "a renderer line with parts is no graphics path";

  // DirectX 11 is the same kind of fact as in the cases above; the last argument is what leads to
  // macVersion and leaves a single suggestion.
  auto mac = Answer::forSteam(details(4003, true, "Mac Game", 11, true), Index(), ctx);
  EXPECT_TRUE(mac.hasMacVersion);
  EXPECT_EQ(mac.reason, Reason::macVersion);
  EXPECT_EQ(mac.suggestions, (std::vector<Suggestion>{Suggestion::macVersion()}));
}

}  // namespace
}  // namespace ombrel
