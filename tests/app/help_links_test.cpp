/*
 * Checks what the help links produce: the mailto drafts for support, for an issue and for a game
 * report, the web page each link leads to, and the helpers that escape and repair text. A draft is
 * taken apart again through field(), so the tests compare what a mail program would decode. The
 * issue mail runs with a recording file manager and a lambda in place of the real opener, so no
 * window or mail program is needed. The last test asks a demo model for its help page and drains
 * that model's main queue by hand.
 */
#include "app/help_links.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>
#include <mutex>

#include "base/brand.h"
#include "model/app_model.h"
#include "model/help_catalog.h"
#include "platform/file_manager.h"
#include "support/data_root.h"
#include "view_rows.h"

namespace ombrel {
namespace {

// A mail draft's field as the mail program reads it.
std::string field(const std::string& url, const char* name) {
  // FullyDecoded turns %0D%0A back into a line break and %26 into an ampersand. A missing field
  // gives an empty string, so a match with non-empty text also proves the field is there.
  const QUrl parsed(QString::fromStdString(url));
  return QUrlQuery(parsed)
      .queryItemValue(QString::fromUtf8(name), QUrl::FullyDecoded)
      .toStdString();
}

TEST(HelpLinksTest, PercentEncodingKeepsOnlyTheUnreservedBytes) {
  struct Case {
    std::string text, encoded;
  };
  // é is two bytes in UTF-8, C3 A9, and each is escaped by itself; a space becomes %20, not a
  // plus. Left bare, the & and = of the third text would start a cc field of its own in a mailto
  // link.
  for (const Case& c : std::vector<Case>{{"a-b.c_d~e", "a-b.c_d~e"},
                                         {"Ombrél x", "Ombr%C3%A9l%20x"},
                                         {"&cc=evil@example.com", "%26cc%3Devil%40example.com"},
                                         {"\r\n", "%0D%0A"}}) {
    EXPECT_EQ(HelpLinks::percentEncode(c.text), c.encoded) << c.text;
  }
}

TEST(HelpLinksTest, TheSupportDraftLeavesRoomAboveTheFacts) {
  const std::optional<std::string> url = HelpLinks::supportMailURL();
  ASSERT_TRUE(url.has_value());
  // rfind with position 0 looks at the very start alone, so 0 means "begins with".
  EXPECT_EQ(url->rfind(std::string("mailto:") + Brand::supportAddress + "?subject=", 0), 0u);
  EXPECT_EQ(field(*url, "subject"), std::string(Brand::name) + " support");
  const std::string body = field(*url, "body");
  // The whole body is compared: two empty lines to write in, one line of facts, and a closing CR
  // LF.
  EXPECT_EQ(body, "\r\n\r\n" + std::string(Brand::name) + " " + HelpLinks::versionLine() + ", " +
                      HelpLinks::systemLine() + "\r\n");
  // Nothing but the two fields: a title can't add headers.
  EXPECT_EQ(QUrlQuery(QUrl(QString::fromStdString(*url))).queryItems().size(), 2);
}

// What the mail's file was shown with, from whichever thread asked.
class ShownFiles final : public FileManager {
 public:
  bool reveal(const std::vector<std::filesystem::path>& items) override {
    std::scoped_lock guard(lock_);
    // Appends and never replaces, so a file shown twice would appear twice and fail the
    // comparison.
    revealed_.insert(revealed_.end(), items.begin(), items.end());
    return true;
  }
  bool openFolder(const std::filesystem::path&) override { return false; }
  // Hands out a copy made under the lock, so the caller can compare it while another thread
  // reveals more.
  std::vector<std::filesystem::path> revealed() {
    std::scoped_lock guard(lock_);
    return revealed_;
  }

 private:
  // Guards revealed_.
  std::mutex lock_;
  std::vector<std::filesystem::path> revealed_;
};

// A mail about an issue opens as a draft to support that names the issue, with the mail's own
// subject and body, and the file its body asks the player to attach is shown beside it.
TEST(HelpLinksTest, TheMailAboutAnIssueOpensWithItsSubjectAndBody) {
  const auto files = std::make_shared<ShownFiles>();
  // Set before the mail is sent: sendSupportMail is given no file manager, and the test reads from
  // this one what was shown.
  const auto use = FileManager::sharedHolder().override(files);
  Issue issue;
  issue.title = "Game 0 didn’t start";
  // A line break from outside in its CR LF form stays one break.
  issue.message = "Its program ended before a window opened.\r\nTry again.";
  const DiagnosticsMail mail = DiagnosticsMail::make(issue, "Game 0", "0.1.0 (1)", Redaction{});
  const std::filesystem::path zip = "/data/tmp/diagnostics/Diagnostics.zip";
  std::vector<std::string> drafts;
  const DiagnosticsServices::Handover handed =
      HelpLinks::sendSupportMail(mail, zip, [&](const std::string& url) {
        drafts.push_back(url);
        return true;
      });
  EXPECT_EQ(handed, (DiagnosticsServices::Handover{.drafted = true, .shown = true}));
  EXPECT_EQ(files->revealed(), std::vector<std::filesystem::path>{zip});
  ASSERT_EQ(drafts.size(), 1u);
  const std::string& url = drafts.front();
  EXPECT_EQ(url.rfind(std::string("mailto:") + Brand::supportAddress + "?subject=", 0), 0u);
  EXPECT_EQ(field(url, "subject"), "Game 0: Game 0 didn’t start");
  std::string body;
  // Three empty lines come first, then the title, then the message as two lines. Its CR LF must
  // stay one break; turning each LF into CR LF without a look at the CR before it would give CR CR
  // LF.
  for (const std::string& line :
       {std::string(), std::string(), std::string(), issue.title,
        std::string("Its program ended before a window opened."), std::string("Try again."),
        std::string(), std::string(DiagnosticsMail::intro)})
    body += line + "\r\n";
  for (const std::string& line : DiagnosticsMail::contentLines()) body += line + "\r\n";
  body += "\r\n" + std::string(Brand::name) + " 0.1.0 (1)\r\n";
  EXPECT_EQ(field(url, "body"), body);
  EXPECT_EQ(QUrlQuery(QUrl(QString::fromStdString(url))).queryItems().size(), 2);
}

TEST(HelpLinksTest, TheGameReportNamesTheEngineOrNone) {
  ViewState state;
  // Without a game the report is still written, with an empty name after "Game report: ".
  std::string body = field(HelpLinks::reportMailURL(nullptr, state), "body");
  EXPECT_NE(body.find("Engine: none\r\n"), std::string::npos);
  EXPECT_EQ(field(HelpLinks::reportMailURL(nullptr, state), "subject"), "Game report: ");
  // The previous mark doesn't depend on a version: with none known the line reads "none
  // (previous)".
  state.engine.usingPrevious = true;
  body = field(HelpLinks::reportMailURL(nullptr, state), "body");
  EXPECT_NE(body.find("Engine: none (previous)\r\n"), std::string::npos);
  state.engine.version = "ombrel-9.1";
  state.mac.chip = "Ryzen 7";
  state.mac.memoryGB = 32;
  GameItem game = testing::gameRow("g", GameState::installed());
  // Unescaped, the ampersand would end the subject field, and field() would return only the part
  // before it.
  game.title = "Quake & Co";
  body = field(HelpLinks::reportMailURL(&game, state), "body");
  EXPECT_NE(body.find("Engine: ombrel-9.1 (previous)\r\n"), std::string::npos);
  EXPECT_NE(body.find("Ryzen 7, 32 GB"), std::string::npos);
  EXPECT_EQ(field(HelpLinks::reportMailURL(&game, state), "subject"), "Game report: Quake & Co");
}

TEST(HelpLinksTest, PagesAndTheEngineSource) {
  ViewState state;
  EXPECT_EQ(HelpLinks::url(HelpLink::help, state), Brand::supportPage());
  EXPECT_EQ(HelpLinks::url(HelpLink::games, state), Brand::gamesPage());
  EXPECT_EQ(HelpLinks::url(HelpLink::whatsNew, state), std::string(Brand::site) + "/changelog/");
  EXPECT_EQ(HelpLinks::url(HelpLink::engineSource, state), Brand::sourcePage());
}

TEST(HelpLinksTest, CBuffersEndAtTheirFirstZeroAndRepairBadBytes) {
  struct Case {
    std::string bytes, text;
  };
  // The length 10 is needed: "Board", the zero and "junk" are 5 + 1 + 4 bytes, and built from the
  // bare literal the string would stop at the zero. FF never occurs in UTF-8, and a lone C3 lacks
  // its second byte; each becomes one U+FFFD, the bytes EF BF BD.
  for (const Case& c : std::vector<Case>{{std::string("Board\0junk", 10), "Board"},
                                         {"no zero", "no zero"},
                                         {"caf\xC3\xA9", "caf\xC3\xA9"},
                                         {"bad\xFF!", "bad\xEF\xBF\xBD!"},
                                         {"cut\xC3", "cut\xEF\xBF\xBD"}}) {
    EXPECT_EQ(HelpLinks::stringFromCBuffer(c.bytes), c.text);
  }
}

// The page the web help opens where no Help window comes up: a topic's page, else the
// support page.
TEST(HelpRequestsTest, TheWebHelpOpensTheTopicsPageOrTheSupportPage) {
  testing::TempDataRoot root;
  auto main = std::make_shared<ManualMainQueue>();
  ModelSetup setup;
  setup.main = main;
  setup.startPolling = false;
  std::shared_ptr<AppModel> model = AppModel::makeDemo(
      std::move(setup), DemoRun::Scene{.id = "test", .live = false, .state = {}});
  struct Case {
    const char* name;
    std::optional<std::string> topic;
    std::string page;
  };
  // An unknown topic must give the same page as no topic, not an address built from its name.
  const std::vector<Case> cases = {
      {"an issue's page", "gameDidntStart", std::string(Brand::site) + "/help/gameDidntStart/"},
      {"a topic no page has", "noSuchTopic", Brand::supportPage()},
      {"no topic", std::nullopt, Brand::supportPage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HelpCatalogs::address(*model, c.topic), c.page);
  }
  // The test lets go of the model before it drains, so that work queued up to then, during the
  // release too, runs while the queue and the data root still exist.
  model.reset();
  main->drain();
}

}  // namespace
}  // namespace ombrel
