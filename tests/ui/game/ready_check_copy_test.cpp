/*
 * Checks the wording built from a ready check: a one-line headline, a longer detail text, the apps
 * offered for quitting, and the memory and capitalisation helpers behind them. Two builders make
 * the input, with defaults chosen so that a check without arguments has nothing to report and each
 * test adds just the findings it needs. Expected texts are compared whole, so punctuation, clause
 * order and singular or plural forms are part of the contract.
 */
#include "ui/game/ready_check_copy.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using Memory = ReadyCheck::Memory;
using Heat = ReadyCheck::Heat;

// An app with an identity has a window its Quit can ask to close.
ReadyCheck::BusyApp app(std::string name, std::int64_t cpu,
                        std::optional<std::string> id = std::nullopt,
                        std::int64_t memory = 2LL << 30) {
  ReadyCheck::BusyApp made;
  made.name = std::move(name);
  made.cpuPercent = cpu;
  // An empty id still counts as present here, so such an app gets a window owner. That lets a test
  // show an empty identity being refused for its own sake and not for want of a window.
  if (id) made.windowOwners = {{.pid = 4242, .startTime = 10}};
  made.bundleID = std::move(id);
  made.memoryBytes = memory;
  return made;
}

ReadyCheck check(std::vector<ReadyCheck::BusyApp> apps, Memory memory = Memory::normal,
                 Heat heat = Heat::nominal, bool lowPower = false) {
  ReadyCheck made;
  made.gameID = "g1";
  made.busyApps = std::move(apps);
  made.memory = memory;
  made.heat = heat;
  made.lowPowerMode = lowPower;
  return made;
}

TEST(ReadyCheckCopy, Headlines) {
  struct Case {
    const char* name;
    ReadyCheck check;
    std::string headline;
  };
  // The first two cases sit on either side of the limit: at 30 % of a core an app is called busy,
  // at 29 % it is listed for its memory. Memory and heat share one "your computer is" clause, and
  // warning reads "short" where critical reads "very short". The advice on power settings appears
  // only when the power-saver profile is the sole finding; the advice on quitting needs at least
  // one app.
  const Case cases[] = {
      {"30 % of a core is busy", check({app("Ark", 30)}),
       "Ark is busy. Quitting it leaves more for the game."},
      {"29 % is using memory", check({app("Ark", 29)}),
       "Ark is using a lot of memory. Quitting it leaves more for the game."},
      {"two busy apps", check({app("A", 85), app("B", 40)}),
       "A and B are busy. Quitting them leaves more for the game."},
      {"every clause", check({app("A", 85), app("B", 5)}, Memory::warning, Heat::serious, true),
       "A is busy, B is using a lot of memory, your computer is short of memory and warm, and "
       "the power-saver profile is on. Quitting them leaves more for the game."},
      {"two clauses, no battery sentence with computer words",
       check({}, Memory::normal, Heat::critical, true),
       "Your computer is very hot, and the power-saver profile is on."},
      {"the power-saver profile alone", check({}, Memory::normal, Heat::nominal, true),
       "The power-saver profile is on. You can turn it off in your desktop’s power settings."},
      {"fair heat alone says nothing", check({}, Memory::normal, Heat::fair), ""},
      {"nothing at all", check({}), ""},
      {"very short of memory", check({}, Memory::critical), "Your computer is very short of memory."},
      {"a lower-case name is upper-cased", check({app("steamwebhelper", 90)}),
       "Steamwebhelper is busy. Quitting it leaves more for the game."},
      {"a non-ASCII first letter is upper-cased", check({app("éclair", 90)}),
       "Éclair is busy. Quitting it leaves more for the game."},
      {"a name holding placeholders stays as it is", check({app("%@ <b>x</b> {}", 90)}),
       "%@ <b>x</b> {} is busy. Quitting it leaves more for the game."},
      {"three memory apps", check({app("A", 1), app("B", 2), app("C", 3)}),
       "A, B and C are using a lot of memory. Quitting them leaves more for the game."},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadyCheckCopy::headline(c.check), c.headline) << c.name;
}

TEST(ReadyCheckCopy, DetailSentencesInFindingsOrder) {
  const ReadyCheck all =
      check({app("A", 85), app("B", 5, {}, 1536LL << 20)}, Memory::critical, Heat::serious, true);
  // The 1536 MB given to B reads as 1.5 GB. The advice on quitting follows the busy app but not
  // the memory one.
  EXPECT_EQ(ReadyCheckCopy::detail(all),
            "A is busy (85% of a core). Quitting it leaves more for the game. "
            "B is using 1.5 GB of memory. "
            "Your computer is very short of memory. Quit apps you aren’t using, or the game may "
            "stutter. "
            "Your computer is warm and may slow down to cool off. "
            "The power-saver profile is on, so games run slower. You can turn it off in your "
            "desktop’s power settings.");
  // One entry per finding, although an entry can hold two sentences, as the one on memory does.
  EXPECT_EQ(ReadyCheckCopy::sentences(all).size(), all.findings().size());
  EXPECT_EQ(ReadyCheckCopy::detail(check({}, Memory::normal, Heat::fair)), "");
}

TEST(ReadyCheckCopy, QuittableAppsAreTheFirstTwoWithAnIdentity) {
  auto names = [](const ReadyCheck& c) {
    std::vector<std::string> result;
    for (const auto& a : ReadyCheckCopy::quittableApps(c)) result.push_back(a.name);
    return result;
  };
  EXPECT_EQ(names(check({app("A", 90, "a"), app("B", 80, "b"), app("C", 70, "c"),
                         app("D", 60, "d"), app("E", 50, "e")})),
            (std::vector<std::string>{"A", "B"}));
  // Lone has no identity, so it is passed over without using up one of the two places, and C moves
  // in.
  EXPECT_EQ(names(check({app("Lone", 90), app("B", 80, "b"), app("C", 70, "c")})),
            (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(names(check({app("Empty", 90, "")})), (std::vector<std::string>{}));
  // A Quit asks an app's windows to close; an app without one (a tray program, or one whose
  // windows the X server doesn't show, as a Wayland program's) can't be asked.
  ReadyCheck::BusyApp windowless = app("Tray", 90, "org.example.Tray");
  windowless.windowOwners.clear();
  EXPECT_EQ(names(check({windowless, app("B", 80, "b"), app("C", 70, "c")})),
            (std::vector<std::string>{"B", "C"}));
}

TEST(ReadyCheckCopy, MemoryText) {
  EXPECT_EQ(ReadyCheckCopy::memoryText(512LL << 20), "512 MB");
  EXPECT_EQ(ReadyCheckCopy::memoryText(1536LL << 20), "1.5 GB");
  EXPECT_EQ(ReadyCheckCopy::memoryText(2LL << 30), "2 GB");
  // A negative size is shown as zero, not with a minus sign.
  EXPECT_EQ(ReadyCheckCopy::memoryText(-5), "0 bytes");
}

TEST(ReadyCheckCopy, UpperFirst) {
  EXPECT_EQ(ReadyCheckCopy::upperFirst(""), "");
  // Upper-casing can lengthen the text: ß becomes two letters, so the first character can't be
  // replaced in place. The rest of the word keeps its case.
  EXPECT_EQ(ReadyCheckCopy::upperFirst("ßtraße"), "SStraße");
  EXPECT_EQ(ReadyCheckCopy::upperFirst("1 app"), "1 app");
}

}  // namespace
}  // namespace ombrel
