// The texts a Linux player reads hold no word that only names another desktop's things. Every
// text is written in this desktop's words where it is made; nothing rewords it when shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/compat_labels.h"
#include "compat/game_check_answer.h"
#include "compat/game_check_mac.h"
#include "core/known_launcher.h"
#include "engine/engine_install.h"
#include "engine/readiness.h"
#include "model/app_location.h"
#include "model/app_model.h"
#include "model/issue_texts.h"
#include "model/palette_settings.h"
#include "model/ports/vote_standing.h"
#include "model/view/facts_rows.h"
#include "model/view/microphone_advice.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

// Words of another desktop, matched as whole words; "/Volumes" is a path and matches anywhere.
constexpr std::string_view otherWords[] = {
    "Finder",  "Dock",    "macOS",           "Mac",        "Macs",           "Safari",
    "Apple",   "Metal",   "Rosetta",         "System Settings", "/Volumes",  "AirPlay",
    "Control Center", "Low Power Mode", "Privacy & Security", "Screen Recording"};

// Sentences of another system's facts, as written anywhere in the sources' texts: its power
// mode, its settings app's panes, its mirroring, its laptops' lid, its browsers, the way its
// apps are installed, its mail drafts' labels.
constexpr std::string_view otherFacts[] = {
    "Low Power Mode",    "System Settings",     "Privacy & Security", "Screen Recording",
    "Screen & System Audio", "Control Center",  "AirPlay",            "Apple TV",
    "Rosetta 2",         "lid closed",          "Chrome or Firefox",  "into your Applications folder",
    "macOS: ",           "Mac: ",               "Macs: "};

// ASCII letters and digits only. The bytes of a UTF-8 character such as ’ count as a boundary,
// which is why "Mac’s" is found as "Mac".
bool wordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// The first of those words the text holds.
std::optional<std::string_view> otherWord(std::string_view text) {
  // The list's order decides, not the place in the text: "Apple’s Rosetta" gives "Apple" because
  // it is listed earlier.
  for (std::string_view word : otherWords) {
    // After a hit inside a longer word the search goes on one character later. In "MacBook or Mac"
    // the hit at 0 is followed by a letter and passed over, and the one at 11 is returned.
    for (std::size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
      if (word.front() == '/') return word;
      const std::size_t end = at + word.size();
      // The edges of the text count as boundaries, and testing for them first keeps the index
      // inside the text.
      const bool starts = at == 0 || !wordCharacter(text[at - 1]);
      const bool ends = end == text.size() || !wordCharacter(text[end]);
      if (starts && ends) return word;
    }
  }
  return std::nullopt;
}

TEST(ShownTexts, TheGuardFindsEachWordAsAWholeWord) {
  struct Case {
    const char* text;
    std::optional<std::string_view> found;
  };
  // "Macs" needs its own entry, as "Mac" is followed by a letter there. MetalFX, MacBook and
  // Docked start with listed words and have to pass for the same reason.
  const Case cases[] = {
      {"Show in Finder", "Finder"},
      {"Keep it in the Dock.", "Dock"},
      {"Needs macOS 26", "macOS"},
      {"This Mac’s microphone", "Mac"},
      {"Runs on Macs", "Macs"},
      {"not from Safari", "Safari"},
      {"Apple’s Rosetta", "Apple"},
      {"Install Rosetta", "Rosetta"},
      {"Open System Settings", "System Settings"},
      {"at /Volumes/Games", "/Volumes"},
      {"Metal shaders", "Metal"},
      {"Low Power Mode is on", "Low Power Mode"},
      {"In Privacy & Security", "Privacy & Security"},
      {"open Control Center", "Control Center"},
      {"MetalFX Upscaling, a MacBook and Docked controllers", std::nullopt},
      {"Show in the file manager", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(otherWord(c.text), c.found) << c.text;
}

// Each offending text fails on its own with its place and wording, and the rest are still checked.
// An empty text passes, so callers turn a missing optional into "".
void expectNone(const std::vector<std::string>& texts, std::string_view where) {
  for (const std::string& text : texts)
    EXPECT_EQ(otherWord(text), std::nullopt) << where << ": " << text;
}

TEST(ShownTexts, IssuesAndTheirButtons) {
  std::vector<std::string> texts;
  // Filled in so that wording which depends on a game, a store or sizes is made too; the free
  // bytes are below the needed ones, as in a real shortage.
  IssueContext full;
  full.game = "Quake";
  full.gameID = "steam:2310";
  full.store = Store::steam;
  full.freeBytes = 1'000'000'000;
  full.neededBytes = 5'000'000'000;
  for (IssueCode code : issue_code::allCases()) {
    // Codes that aren't raised here are left out, so their texts aren't held to this rule.
    if (!IssueTexts::raisedHere(code)) continue;
    // Each code is worded twice, with nothing known and with everything above known, since the
    // sentences may differ.
    for (const IssueContext& context : {IssueContext{}, full}) {
      const IssueCopy copy = IssueTexts::copy(code, context);
      texts.insert(texts.end(), {copy.title, copy.message, copy.recoveryTitle.value_or("")});
    }
  }
  for (IssueFix fix : allCases<IssueFix>())
    texts.push_back(IssueTexts::fixTitle(fix, Store::steam).value_or(""));
  // Walks the kinds by number, which relies on their values running without gaps from 0 to `none`.
  // A kind added after `none` would not be reached.
  for (int kind = 0; kind <= static_cast<int>(Recovery::Kind::none); ++kind) {
    Recovery recovery = Recovery::of(static_cast<Recovery::Kind>(kind));
    recovery.store = Store::steam;
    recovery.gameID = "steam:2310";
    texts.push_back(IssueTexts::recoveryTitle(recovery).value_or(""));
  }
  expectNone(texts, "issue");
}

TEST(ShownTexts, BlockersAndTheEnginesSpace) {
  std::vector<std::string> texts;
  for (IssueCode code : issue_code::allCases()) {
    Readiness::Blocker blocker;
    blocker.code = code;
    // Taken once with the code alone and again below with sizes and versions, to cover both the
    // bare and the detailed sentence. Unlike the issues above, no code is skipped.
    texts.push_back(blocker.message());
    blocker.freeBytes = 1'000'000;
    blocker.neededBytes = 2'000'000;
    blocker.currentMacOS = "26.2";
    blocker.minimumMacOS = "27.1";
    texts.push_back(blocker.message());
  }
  texts.push_back(EngineInstall::lowSpaceError(2'000'000'000, 1'000'000).what());
  // These errors are listed by hand; a new one is checked only after it is added here.
  for (auto error : {AppLocation::MoveError::nameTaken, AppLocation::MoveError::signatureInvalid,
                     AppLocation::MoveError::copyFailed, AppLocation::MoveError::noRoom})
    texts.push_back(AppLocation::description(error));
  expectNone(texts, "blocker");
}

TEST(ShownTexts, CompatibilityLabelsAndAnswers) {
  using V = CompatReport::Verdict;
  using DBV = CompatDB::Verdict;
  std::vector<std::string> texts;
  // No anti-cheat, three known ones, and a name of someone's own, so a label built from a free
  // name is covered as well.
  const std::vector<std::vector<AntiCheat>> antiCheats = {{},
                                                          {AntiCheat::easyAntiCheat()},
                                                          {AntiCheat::riotVanguard()},
                                                          {AntiCheat::nProtectGameGuard()},
                                                          {AntiCheat{"Someone’s own"}}};
  const std::vector<std::optional<DBV>> listed = {std::nullopt, DBV::publisherBlock,
                                                  DBV::singlePlayerOnly, DBV::hasMacVersion};
  // Each verdict meets 5 anti-cheat sets and 4 listed verdicts, so 20 labels per verdict, because
  // a label's wording can depend on the combination.
  for (V verdict : compat_verdict::allCases())
    for (const auto& cheats : antiCheats)
      for (const auto& entryVerdict : listed) {
        CompatReport report;
        report.verdict = verdict;
        report.antiCheats = cheats;
        // Kept in step with the entry's verdict, so report and entry don't contradict each other
        // about a Mac version.
        report.hasMacVersion = entryVerdict == DBV::hasMacVersion;
        const CompatDB::Entry entry{.title = "T", .verdict = entryVerdict};
        const CompatLabel label = CompatLabels::label(report, entry, EngineFeatures::none(), false);
        texts.push_back(label.line);
        texts.push_back(CompatLabels::commaJoined(label.tag));
        for (const CompatLabel::Note& note : label.notes) {
          if (note.tag) texts.push_back(CompatLabels::localizedPart(*note.tag));
          texts.push_back(note.line);
        }
      }
  for (const char* hold :
       {"online", "graphics", "anti-cheat", "EA app", "Ubisoft Connect", "Xbox account", "other"})
    texts.push_back(CompatLabels::holdLabel(hold).line);
  for (const AddGame::KnownLauncher& launcher : AddGame::KnownLauncher::all())
    texts.push_back(CompatLabels::launcherLabel(launcher).line);
  for (GameCheck::Reason reason : allCases<GameCheck::Reason>()) {
    texts.push_back(GameCheck::sentence(reason, false));
    texts.push_back(GameCheck::sentence(reason, true));
  }
  const CompatDB::Entry checked{
      .title = "T", .verdict = DBV::onlineMayFail, .checked = "2025-03-03"};
  CompatDB::Entry cheat{.title = "T"};
  cheat.antiCheats = {AntiCheat::battlEye()};
  // Both entries, one with a date and one with an anti-cheat, are worded as scanned and as not
  // scanned; a combination without a line adds an empty text.
  for (bool scanned : {true, false})
    for (const CompatDB::Entry& entry : {checked, cheat})
      texts.push_back(GameCheck::listCheckedLine(entry, scanned, "en_US").value_or(""));
  texts.push_back(GameCheck::MacFacts{}.summary());
  expectNone(texts, "compatibility");
}

TEST(ShownTexts, SettingsTitlesAndGameFacts) {
  std::vector<std::string> texts;
  for (PaletteSetting setting : paletteSetting::allCases())
    texts.push_back(paletteSetting::title(setting));
  for (GameSettingKey key : PaletteGameSettings::keys())
    texts.push_back(PaletteGameSettings::title(key));
  texts.push_back(FactsRows::mouseLine(true));
  texts.push_back(FactsRows::mouseLine(false));
  VoiceMicStatus status;
  using Transport = VoiceMicStatus::Device::Transport;
  texts.push_back(microphoneAdvice(status, false));
  // The status is built up step by step: first empty, then with a Bluetooth input, then also with
  // the lid closed and a built-in microphone. The later steps keep what the earlier ones set.
  status.defaultInput = VoiceMicStatus::Device{"Headset", "bt", Transport::bluetooth};
  texts.push_back(microphoneAdvice(status, false));
  status.lidClosed = true;
  status.builtIn = VoiceMicStatus::Device{"Built-in", "in", Transport::builtIn};
  texts.push_back(microphoneAdvice(status, true));
  texts.push_back(VoteStanding{VoteStanding::WontRun{}}.blockedText().value_or(""));
  texts.push_back(VoteStanding{VoteStanding::MacVersion{}}.blockedText().value_or(""));
  texts.push_back(AppModel::chinaSignInNote(std::nullopt).value_or(""));
  for (ChinaSignInBrowser browser :
       {ChinaSignInBrowser::firefox, ChinaSignInBrowser::chromium, ChinaSignInBrowser::chrome})
    texts.push_back(AppModel::chinaSignInNote(browser).value_or(""));
  expectNone(texts, "settings");
}

// The text of every string literal in a C++ source, adjacent literals joined as the compiler
// joins them; comments and character literals are skipped.
std::vector<std::string> literals(std::string_view source) {
  // A single pass over the source: each branch recognises what starts at `i` and moves `i` past
  // it, so quotes inside comments or character literals are not taken for strings. Escapes are
  // kept as written, backslash included.
  std::vector<std::string> found;
  // True while nothing but white space or comments has followed the last ordinary literal. The
  // comment branches leave it alone, so literals with a comment between them still join.
  bool joins = false;
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (source.substr(i, 2) == "//") {
      // Stops on the line break itself, which the next turn passes over as white space.
      i = source.find('\n', i);
      if (i == source.npos) break;
      continue;
    }
    if (source.substr(i, 2) == "/*") {
      const std::size_t end = source.find("*/", i + 2);
      i = end == source.npos ? source.size() : end + 2;
      continue;
    }
    // The character before is looked at so that a longer name ending in R isn't taken for the
    // start of a raw string.
    if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"' &&
        (i == 0 || !wordCharacter(source[i - 1]))) {
      const std::size_t open = source.find('(', i);
      // The delimiter is what stands between the quote and the parenthesis: for R"src(x)src" it is
      // the 3 characters "src", so the end looked for is )src". Quotes inside the text therefore
      // don't end it.
      const std::string close = ")" + std::string(source.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = source.find(close, open);
      found.emplace_back(source.substr(open + 1, end - open - 1));
      i = end + close.size();
      joins = false;
      continue;
    }
    if (c == '\'') {
      // A digit separator sits between digits; a character literal ends at its quote.
      if (i > 0 && wordCharacter(source[i - 1]) && i + 1 < source.size() &&
          wordCharacter(source[i + 1])) {
        ++i;
        continue;
      }
      // A backslash takes the next character with it, so '\'' doesn't end at its middle quote.
      // Skipping the whole literal also keeps '"' from opening a string.
      for (++i; i < source.size() && source[i] != '\''; ++i)
        if (source[i] == '\\') ++i;
      ++i;
      joins = false;
      continue;
    }
    if (c == '"') {
      std::string text;
      for (++i; i < source.size() && source[i] != '"'; ++i) {
        // Copies the backslash and then the character after it, so an escaped quote becomes part
        // of the text and doesn't end it.
        if (source[i] == '\\') text += source[i++];
        text += source[i];
      }
      ++i;
      // Joining matters to the search: "Low Power " "Mode" would show no forbidden sentence in
      // either half.
      if (joins)
        found.back() += text;
      else
        found.push_back(std::move(text));
      joins = true;
      continue;
    }
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') joins = false;
    ++i;
  }
  return found;
}

TEST(ShownTexts, TheLiteralsAreReadWholeAndJoined) {
  // The adjacent "a" and "b" come out as one text, 'x' and the commented "e" and "g" don't appear,
  // the escaped quote keeps its backslash, and 1'000 isn't mistaken for the start of a character
  // literal.
  EXPECT_EQ(literals(R"src(f("a" "b", 'x', "c\"d"); // "e"
/* "g" */ g(R"(h)", 1'000);)src"),
            (std::vector<std::string>{"ab", "c\\\"d", "h"}));
}

// Every text the sources hold for the interface, the model and the services: none states
// another system's fact, wherever it is shown (the interface's own texts, the model's
// sentences, the mail drafts, the clips' lines and the TV card).
TEST(ShownTexts, NoSourceTextStatesAnotherSystemsFact) {
  const std::filesystem::path src = testing::sourceDir() / "src";
  // Counts the files read, so that the test can't pass by having looked at too few of them.
  std::size_t read = 0;
  // The folders are named one by one: a new source folder isn't checked until it is added, and one
  // that doesn't exist makes the iterator throw and fails the test.
  for (const char* folder : {"ui", "model", "clips", "controllers", "community", "play", "saves",
                             "services", "demo", "app", "compat", "base", "platform"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      ++read;
      // Searches for the longer sentences of otherFacts and not for single words, since literals
      // here may hold a word like "Mac" without it being shown, as the stored tags do.
      for (const std::string& text : literals(testing::readFile(entry.path())))
        for (std::string_view fact : otherFacts)
          EXPECT_EQ(text.find(fact), text.npos)
              << entry.path().lexically_relative(src).string() << ": " << text;
    }
  }
  EXPECT_GT(read, 500u) << "the sources were not found";
}

// Every text of the shipped Help: its groups, topics and notes, as the files hold them.
TEST(ShownTexts, TheHelpResources) {
  const std::filesystem::path help = testing::sourceDir() / "resources" / "help";
  std::vector<std::string> texts;
  // A std::function because the lambda calls itself. Iterating an object gives its values, so its
  // keys are not collected, while strings at any depth are.
  const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& value) {
    if (value.is_string()) texts.push_back(value.get<std::string>());
    if (value.is_structured())
      for (const auto& item : value) walk(item);
  };
  for (const char* file : {"help.json", "issues.json"})
    walk(nlohmann::json::parse(testing::readFile(help / file)));
  // Stops here when hardly a text was found, as the checks below would pass on an empty list.
  ASSERT_GT(texts.size(), 50u);
  // Help is held to both lists: no single word of another desktop, and none of the longer
  // sentences.
  expectNone(texts, "help");
  for (const std::string& text : texts)
    for (std::string_view fact : otherFacts) EXPECT_EQ(text.find(fact), text.npos) << text;
}

// The stored tag parts, as the interface shows each of them.
TEST(ShownTexts, EveryStoredTagPartAsShown) {
  std::vector<std::string> texts;
  for (const char* tag :
       {"Not on Mac · publisher block", "Has a Mac version", "Should run · 32-bit",
        "Kernel anti-cheat · won't run", "DirectX 12 · experimental"}) {
    // Each tag is taken in both shown forms, its first part alone and the whole joined by commas,
    // so a part after the dot is checked too.
    texts.push_back(CompatLabels::localizedFirstPart(tag));
    texts.push_back(CompatLabels::commaJoined(tag));
  }
  expectNone(texts, "tag part");
  // The stored tag keeps its own wording and the change happens on the way to the screen: the part
  // before the dot, "Not on Mac", is shown as "Not on Linux".
  EXPECT_EQ(CompatLabels::localizedFirstPart("Not on Mac · publisher block"), "Not on Linux");
}

}  // namespace
}  // namespace ombrel

