/*
 * Checks the mail and issue links made from a run report: how texts are cut, which repository
 * names are accepted, and what redaction keeps out. Tests that look inside a link take one query
 * item at a time back out through `decoded`, so they compare the text a reader gets. They start
 * from a bare report and add the note, settings or play time they need.
 */
#include "play/run_report_links.h"

#include <gtest/gtest.h>

#include "base/brand.h"
#include "support/other_desktop_words.h"

namespace ombrel {
namespace {

// The value of one query item, percent-decoding undone.
std::string decoded(const std::string& link, const std::string& key) {
  const std::size_t at = link.find(key + "=");
  if (at == std::string::npos) return "<none>";
  std::string value = link.substr(at + key.size() + 1);
  // Cut at the separator before decoding, so an escaped "&" (%26) inside the value stays part of
  // it.
  value = value.substr(0, value.find('&'));
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      // Each escape gives one byte, so "%C3%A9" becomes the two bytes of one accented letter. A
      // plus sign is left as it is.
      out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

RunReport report() {
  RunReport made;
  made.context = RunContext{.gameID = "steam:10",
                            .title = "Portal",
                            .engine = "2.3",
                            .appVersion = "1.0",
                            .mac = "M2, 16 GB",
                            .macOS = "14.5"};
  made.verdict = RunVerdict::problems;
  return made;
}

const Redaction redaction{.home = "/home/ada", .userNames = {"ada"}, .computerNames = {"box"}};

TEST(RunReportLinks, TextsAreCutToTheirByteBudgets) {
  // The ellipsis comes on top of the budget: 100 letters become 80 and the mark, while exactly 80
  // stay untouched.
  EXPECT_EQ(RunReportLinks::oneLine(std::string(100, 'a'), 80), std::string(80, 'a') + "\u2026");
  EXPECT_EQ(RunReportLinks::oneLine(std::string(80, 'a'), 80), std::string(80, 'a'));
  EXPECT_EQ(RunReportLinks::oneLine("Half\nLife", 80), "Half Life");
  // The accented letter takes bytes 80 and 81. It would cross the limit, so it is dropped whole
  // and 79 bytes remain.
  EXPECT_EQ(RunReportLinks::utf8Prefix(std::string(79, 'a') + "\u00E9", 80), std::string(79, 'a'));
  RunReport plain = report();
  plain.context.firstSession = true;
  // Without a length the first session isn't mentioned either; 5400 seconds then give 1 h 30 min.
  EXPECT_EQ(RunReportLinks::playedText(plain), "Not recorded");
  plain.played = 5400;
  EXPECT_EQ(RunReportLinks::playedText(plain), "1 h 30 min, first session");
  EXPECT_EQ(RunReportLinks::settingsText(plain.context), "Default settings");
  EXPECT_EQ(RunReportLinks::conditionsLine(plain.context), "");
  EXPECT_EQ(RunReportLinks::supportStatusText(
                GameItem::Support(GameItem::Compat{.tag = "Playable \u00B7 Needs tweaks"})),
            "Playable, Needs tweaks");
  EXPECT_EQ(RunReportLinks::supportStatusText(GameItem::Support(Support::tuning)), "Being tuned");
}

TEST(RunReportLinks, RepositoryNames) {
  // A name needs exactly one slash with a usable part on both sides. issueURL makes no link for a
  // name that fails this.
  EXPECT_TRUE(RunReportLinks::isRepository("owner/name"));
  for (const char* bad : {"owner/name/extra", "owner", "/name", "owner/..", "own er/name"})
    EXPECT_FALSE(RunReportLinks::isRepository(bad)) << bad;
  EXPECT_EQ(RunReportLinks::issueURL(report(), std::string("owner"), redaction), std::nullopt);
}

TEST(RunReportLinks, MailLinkCarriesTheFieldsInCRLFLines) {
  RunReport made = report();
  // Mixed line ends, which must all come out as CRLF in the body, with one more after the last
  // line.
  made.note = "a\r\nb\nc";
  const auto link = RunReportLinks::mailURL(made, "Tuned", redaction);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->starts_with(std::string("mailto:") + Brand::supportAddress + "?subject="));
  EXPECT_EQ(decoded(*link, "subject"), "Game report: Portal (Had problems)");
  const std::string body = decoded(*link, "body");
  EXPECT_NE(body.find("Game: Portal\r\n"), std::string::npos);
  EXPECT_NE(body.find("Settings: Default settings\r\n\r\nWhat happened"), std::string::npos);
  EXPECT_EQ(body.find("Before play"), std::string::npos);
  EXPECT_TRUE(body.ends_with("a\r\nb\r\nc\r\n"));
}

TEST(RunReportLinks, LongSettingsAndNotesAreCutToFit) {
  RunReport made = report();
  // An accented letter takes six characters once escaped, so these settings grow well beyond their
  // plain length. The limits below apply to the finished links.
  for (int i = 0; i < 40; ++i) made.context.settings.push_back("Setting " + std::to_string(i) + ": \u00E9\u00E9\u00E9");
  made.note = std::string(700, 'n');
  const auto mail = RunReportLinks::mailURL(made, "", redaction);
  EXPECT_LT(mail->size(), 2000u);
  const auto issue = RunReportLinks::issueURL(made, std::string("owner/name"), redaction);
  ASSERT_TRUE(issue);
  EXPECT_LT(issue->size(), 4000u);
  // The issue keeps 600 of the note's 700 letters.
  EXPECT_EQ(decoded(*issue, "notes"), std::string(600, 'n'));
  EXPECT_EQ(decoded(*issue, "template"), "run-report.yml");
}

TEST(RunReportLinks, NoHomePathNameOrSecretLeavesInEitherLink) {
  RunReport made = report();
  // Holds a home path, a secret and a computer name at once; the fields below add the user name in
  // other places, since redaction has to cover each field, not just the note.
  made.note = "Crashed in /home/ada/Games/x.exe, token=abcd1234secretvalue on box";
  made.context.conditions = {"Busy: ada's editor 45%"};
  made.context.settings = {"Launch options: Set"};
  made.context.title = "Portal (/home/ada)";
  const auto mail = RunReportLinks::mailURL(made, "", redaction);
  const auto issue = RunReportLinks::issueURL(made, std::string("owner/name"), redaction);
  for (const std::string& text :
       {decoded(*mail, "body"), decoded(*mail, "subject"), decoded(*issue, "notes"),
        decoded(*issue, "conditions"), decoded(*issue, "title")}) {
    EXPECT_EQ(text.find("/home/ada"), std::string::npos) << text;
    EXPECT_EQ(text.find("ada"), std::string::npos) << text;
    EXPECT_EQ(text.find("box"), std::string::npos) << text;
  }
  EXPECT_EQ(decoded(*mail, "body").find("abcd1234secretvalue"), std::string::npos);
}

// The mail drafts a player sends name this system's facts: its labels are Linux's, and no
// line names another desktop's things.
TEST(ShownTexts, TheMailDraftsNameThisSystem) {
  const auto run = RunReportLinks::mailURL(report(), "Tuned", redaction);
  ASSERT_TRUE(run);
  const std::string support =
      Brand::reportMailURL("Portal", "Tuned", "2.3", "Debian GNU/Linux 12", "AMD Ryzen 7");
  for (const std::string& link : {*run, support}) {
    for (const char* key : {"subject", "body"}) {
      const std::string text = decoded(link, key);
      EXPECT_EQ(testing::otherDesktopWord(text), std::nullopt) << key << ": " << text;
      EXPECT_EQ(testing::otherSystemFact(text), std::nullopt) << key << ": " << text;
    }
    const std::string body = decoded(link, "body");
    // The leading line break makes sure the label starts a line of its own.
    EXPECT_NE(body.find("\nLinux: "), std::string::npos) << body;
    EXPECT_NE(body.find("\nComputer: "), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace ombrel
