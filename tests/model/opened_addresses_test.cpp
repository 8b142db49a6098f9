// Web pages and mail drafts handed to the desktop, judged by the opener's answer off the main
// thread: what was taken runs its follow-up, what nothing took gets the card with the address
// or the draft to copy.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "model/mail_draft.h"
#include "model_fixture.h"

namespace ombrel::testing {
namespace {

// Covers the decoding in one address: the scheme in capitals, %40 as the at sign, %2B as a plus,
// an encoded CR LF pair as a single newline, and a cc field that is passed over.
TEST(MailDraft, AMailtoAddressReadsBackAsTheMailItDrafts) {
  const std::optional<MailDraft> draft = MailDraft::of(
      "MAILTO:help%40example.com?subject=Game%20report%3A%20Hades&body=%0D%0AFirst%20line%0D%0A"
      "50%25%20%2B%20more&cc=x");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->address, "help@example.com");
  EXPECT_EQ(draft->subject, "Game report: Hades");
  EXPECT_EQ(draft->body, "\nFirst line\n50% + more");
  // Of the three newlines after the subject, the first ends its line, the second is the blank line
  // before the body, and the third is the body's own first character.
  EXPECT_EQ(draft->text(),
            "To: help@example.com\nSubject: Game report: Hades\n\n\nFirst line\n50% + more");
  const std::optional<MailDraft> plain = MailDraft::of("mailto:a@b.c");
  ASSERT_TRUE(plain);
  // An address with no query gives empty strings for subject and body, not a missing draft.
  EXPECT_EQ(*plain, (MailDraft{"a@b.c", "", ""}));
  EXPECT_EQ(MailDraft::of("mailto:a@b.c?subject=100%"), (MailDraft{"a@b.c", "100%", ""}))
      << "a broken escape stays as it is";
  // The scheme has to stand at the start; the same text further along in a web address makes no
  // mail.
  EXPECT_FALSE(MailDraft::of("https://example.com/?mailto:a@b.c"));
}

class OpenedAddressesTest : public ModelTest {
 protected:
  std::shared_ptr<AppModel> model = makeLive();
};

TEST_F(OpenedAddressesTest, OnlyATakenAddressRunsItsFollowUpAndNothingTakenGetsItsCard) {
  struct Case {
    const char* name;
    std::string url;
    bool taken;
    std::optional<Recovery> card;
    std::string title;
    std::string message;
  };
  const std::string mail = "mailto:help@example.com?subject=Hi&body=Two%0D%0Alines";
  // Mail and web page each come once taken and once refused, so the same address leads to both
  // ends and only the opener's answer decides. The expected draft has plain newlines where the
  // address had encoded pairs.
  const std::vector<Case> cases{
      {"a mail program took the draft", mail, true, std::nullopt, "", ""},
      {"no mail program", mail, false,
       Recovery::copying(Recovery::Kind::copyDraft,
                         "To: help@example.com\nSubject: Hi\n\nTwo\nlines"),
       "No mail app opened",
       "Write to help@example.com from your e-mail: Copy Draft puts the draft on the clipboard."},
      {"a browser took the page", "https://example.com/help/", true, std::nullopt, "", ""},
      {"no browser", "https://example.com/help/", false,
       Recovery::copying(Recovery::Kind::copyLink, "https://example.com/help/"),
       "No browser opened",
       "Open “https://example.com/help/” in your browser: Copy Link puts it on the clipboard."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One model serves all cases, so a card left by the case before would be counted again.
    model->tasks.modify([](TaskCenter& center) { center.issues.clear(); });
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> asked = false;
    std::atomic<bool> offMain = false;
    model->addressOpener = [&](const std::string& url) {
      // Stored before `asked`, so once the test sees `asked` set this answer is in place as well.
      offMain = std::this_thread::get_id() != mainThread;
      asked = true;
      EXPECT_EQ(url, c.url);
      return c.taken;
    };
    int followed = 0;
    model->openAddress(c.url, [&] { ++followed; });
    // Both halves are needed: the count of busy workers can be zero before the opener has been
    // called, and `asked` is already true while the opener is still returning.
    ASSERT_TRUE(drainUntil([&] { return asked.load() && model->busyWorkers() == 0; }));
    // Runs what the worker left on the main queue, where the follow-up count or the card is then
    // read.
    main->drain();
    EXPECT_TRUE(offMain) << "the opener is waited for off the main thread";
    EXPECT_EQ(followed, c.taken ? 1 : 0);
    if (!c.card) {
      EXPECT_TRUE(model->tasks->issues.empty());
      continue;
    }
    ASSERT_EQ(model->tasks->issues.size(), 1u);
    const Issue& card = model->tasks->issues.front();
    EXPECT_EQ(card.title, c.title);
    EXPECT_EQ(card.message, c.message);
    EXPECT_EQ(card.recovery, *c.card);
    // Compares the whole card, so fields not checked one by one above must match too.
    EXPECT_EQ(card, AppModel::notOpenedIssue(c.url));
  }
}

// The download recovery's page goes the same way: asked off the main thread, judged by the
// answer.
TEST_F(OpenedAddressesTest, TheDownloadRecoveryIsJudgedByTheOpenersAnswer) {
  std::atomic<bool> asked = false;
  model->addressOpener = [&](const std::string& url) {
    EXPECT_EQ(url, Recovery::downloadURL());
    asked = true;
    // Refusing makes the card appear, and the card is what the test waits for; a taken page would
    // leave the list empty.
    return false;
  };
  model->recover(Recovery::of(Recovery::Kind::downloadOmbrel), {});
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  EXPECT_TRUE(asked);
  EXPECT_EQ(model->tasks->issues.front(), AppModel::notOpenedIssue(Recovery::downloadURL()));
}

TEST_F(OpenedAddressesTest, WithoutAnOpenerNothingOpensAndThePlayerIsTold) {
  // With no opener set there is no answer to wait for, yet the result is the same as a refusal: no
  // follow-up, and a card that goes by the kind of address.
  model->addressOpener = nullptr;
  bool followed = false;
  model->openAddress("mailto:help@example.com", [&] { followed = true; });
  ASSERT_TRUE(drainUntil([&] { return !model->tasks->issues.empty(); }));
  EXPECT_FALSE(followed);
  EXPECT_EQ(model->tasks->issues.front().title, "No mail app opened");
}

}  // namespace
}  // namespace ombrel::testing
