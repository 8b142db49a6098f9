#include "app/desktop_notifier.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/brand.h"
#include "base/main_queue.h"
#include "platform/desktop_notifications.h"

namespace ombrel {
namespace {

class FakeServer final : public DesktopNotifications {
 public:
  std::optional<std::uint32_t> notify(const std::string& title, const std::string& body) override {
    shown.push_back({title, body});
    return next++;
  }
  void onClick(ClickHandler handler) override { click = std::move(handler); }

  std::vector<std::pair<std::string, std::string>> shown;
  ClickHandler click;
  std::uint32_t next = 7;
};

class DesktopNotifierTest : public ::testing::Test {
 protected:
  std::shared_ptr<DesktopNotifier> make() {
    return DesktopNotifier::make({
        .server = server,
        .main = main,
        .frontmost = [this] { return frontmost; },
        .opened = [this](const std::string& identifier) { opened.push_back(identifier); },
    });
  }

  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  std::shared_ptr<ManualMainQueue> main = std::make_shared<ManualMainQueue>();
  bool frontmost = false;
  std::vector<std::string> opened;
};

TEST_F(DesktopNotifierTest, VoteNewsIsWordedAndAClickOpensItsGame) {
  auto notifier = make();
  notifier->post({.appID = 620, .title = "Portal 2", .version = "1.4"});
  notifier->post({.appID = 70, .title = "Half-Life", .version = std::nullopt});
  ASSERT_EQ(server->shown.size(), 2u);
  EXPECT_EQ(server->shown[0].first, "Your vote came true");
  EXPECT_EQ(server->shown[0].second,
            std::string("Portal 2 is now Tuned in ") + Brand::name + " 1.4.");
  EXPECT_EQ(server->shown[1].second, std::string("Half-Life is now Tuned in ") + Brand::name + ".");
  // The click arrives on the bus thread and is handled on the main queue.
  server->click(7);
  server->click(99);  // another program's note
  EXPECT_TRUE(opened.empty());
  main->drain();
  EXPECT_EQ(opened, std::vector<std::string>{"vote-came-true-620"});
}

TEST_F(DesktopNotifierTest, NotesWaitWhilePlayingAndAreDroppedInFrontOrWhenRepeated) {
  auto notifier = make();
  notifier->setPlaying(true);
  notifier->post({.appID = 1, .title = "A", .version = std::nullopt});
  EXPECT_TRUE(server->shown.empty());
  notifier->setPlaying(false);
  EXPECT_EQ(server->shown.size(), 1u);
  notifier->post({.appID = 1, .title = "A", .version = std::nullopt});
  EXPECT_EQ(server->shown.size(), 1u);
  frontmost = true;
  notifier->post({.appID = 2, .title = "B", .version = std::nullopt});
  EXPECT_EQ(server->shown.size(), 1u);
}

TEST(DesktopNotifierIdentifierTest, OnlyDecimalVoteIdentifiersNameAnApp) {
  struct Case {
    const char* identifier;
    std::optional<std::int64_t> appID;
  };
  for (const Case& c : std::vector<Case>{{"vote-came-true-620", 620},
                                         {"vote-came-true-", std::nullopt},
                                         {"vote-came-true-62x", std::nullopt},
                                         {"vote-came-true--5", std::nullopt},
                                         {"vote-came-true-99999999999999999999", std::nullopt},
                                         {"store-ready-steam", std::nullopt}}) {
    EXPECT_EQ(DesktopNotifier::voteAppID(c.identifier), c.appID) << c.identifier;
  }
}

}  // namespace
}  // namespace ombrel
