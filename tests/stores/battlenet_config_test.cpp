/*
 * Tests the edit that turns off hardware acceleration in Battle.net's config. edited works on the
 * text alone and returns nothing when there is nothing to write. apply goes through the user
 * folders, backs up and rewrites the files that need it, and makes a default file when there is
 * exactly one user and no config. The log tells the outcomes apart, since an empty result can mean
 * already off, unreadable or not made.
 */
#include "stores/battlenet_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/data_root.h"
#include "support/logged_events.h"
#include "support/test_support.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
namespace C = BattlenetConfig;
using nlohmann::json;
using testing::loggedEvents;

TEST(BattlenetConfigEdit, WhatGetsRewritten) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<json> result;  // nullopt: nothing to write
  };
  // Nothing is written both for a file already off and for input that isn't a JSON object. The
  // setting must be the text "false", so a JSON false is rewritten as well. A Client that isn't an
  // object is replaced by one, while the other keys stay as they were.
  std::vector<Case> cases{
      {"AlreadyOff", R"({"Client":{"HardwareAcceleration":"false"}})", std::nullopt},
      {"TextTrue", R"({"Zeta":1,"Client":{"HardwareAcceleration":"true","Lang":"deDE"},"A":[1]})",
       json::parse(
           R"({"A":[1],"Client":{"HardwareAcceleration":"false","Lang":"deDE"},"Zeta":1})")},
      {"JsonFalse", R"({"Client":{"HardwareAcceleration":false}})",
       json::parse(R"({"Client":{"HardwareAcceleration":"false"}})")},
      {"ClientText", R"({"Client":"x","Other":{"k":"v"}})",
       json::parse(R"({"Client":{"HardwareAcceleration":"false"},"Other":{"k":"v"}})")},
      {"ByteOrderMark", "\xEF\xBB\xBF{\"Client\":{}}",
       json::parse(R"({"Client":{"HardwareAcceleration":"false"}})")},
      {"Array", "[1,2]", std::nullopt},
      {"NotJson", "Client=1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto out = C::edited(c.bytes);
    ASSERT_EQ(out.has_value(), c.result.has_value()) << c.name;
    if (!out) continue;
    EXPECT_FALSE(out->starts_with("\xEF\xBB\xBF")) << c.name;
    EXPECT_EQ(json::parse(*out), *c.result) << c.name;
    EXPECT_NE(out->find('\n'), std::string::npos) << c.name;  // pretty-printed
  }
  // Pins the length of the default text, so a change to it has to be made here too.
  EXPECT_EQ(C::defaultContents.size(), 66u);
}

struct UsersFolder : ::testing::Test {
  testing::TempDataRoot root;
  fs::path users = root / "drive_c" / "users";

  fs::path config(const std::string& user) { return users / user / C::relativePath; }
  void user(const std::string& name) { fs::create_directories(users / name); }
};

TEST_F(UsersFolder, TwoUsersFilesAreEditedAndBackedUp) {
  const std::string before = R"({"Client":{"HardwareAcceleration":"true"},"Games":{"x":1}})";
  // Created in the reverse of name order, while the result below is sorted by name.
  for (const char* name : {"bob", "anna"}) {
    fs::create_directories(config(name).parent_path());
    testing::writeFile(config(name), before);
  }
  auto written = C::apply(users);
  EXPECT_EQ(written, (std::vector<fs::path>{config("anna"), config("bob")}));
  for (const char* name : {"anna", "bob"}) {
    EXPECT_TRUE(C::isAccelerationOff(std::string_view(testing::readFile(config(name)))));
    EXPECT_EQ(json::parse(testing::readFile(config(name)))["Games"]["x"], 1);
    fs::path backup = config(name);
    backup += C::backupSuffix;
    // The backup holds the exact bytes from before the edit, not a reformatted copy.
    EXPECT_EQ(testing::readFile(backup), before);
  }
  auto logged = loggedEvents("launch", "battlenet.hardware-acceleration-off");
  // One event covers the whole pass and carries the number of files.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["files"], 2);
}

TEST_F(UsersFolder, AnUnreadableFileIsLeftAndReported) {
  user("steamuser");
  fs::create_directories(config("steamuser").parent_path());
  // Valid JSON, but without an object at the top there is no place for the setting. The file keeps
  // its bytes and the event reports it.
  testing::writeFile(config("steamuser"), "[1]");
  EXPECT_TRUE(C::apply(users).empty());
  EXPECT_EQ(testing::readFile(config("steamuser")), "[1]");
  EXPECT_EQ(loggedEvents("launch", "battlenet.config-unreadable").size(), 1u);
  EXPECT_TRUE(loggedEvents("launch", "battlenet.hardware-acceleration-off").empty());
}

TEST_F(UsersFolder, AFileAlreadyOffIsLeftSilently) {
  fs::create_directories(config("me").parent_path());
  testing::writeFile(config("me"), R"({"Client":{"HardwareAcceleration":"false"}})");
  EXPECT_TRUE(C::apply(users).empty());
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(UsersFolder, TheOneUserWithoutAFileGetsTheDefault) {
  user("steamuser");
  // Neither the Public folder nor a hidden one counts as a user, which leaves steamuser as the one
  // to get the default.
  user("Public");
  user(".hidden");
  auto written = C::apply(users);
  EXPECT_EQ(written, (std::vector<fs::path>{config("steamuser")}));
  EXPECT_EQ(testing::readFile(config("steamuser")), std::string(C::defaultContents));
  auto logged = loggedEvents("launch", "battlenet.hardware-acceleration-off");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["files"], 1);
}

TEST_F(UsersFolder, TwoUsersOrNoneWithoutFilesGetNothing) {
  // The users folder doesn't exist at this point, and that is no error. With two users and no
  // config, nothing is written for either.
  EXPECT_TRUE(C::apply(users).empty());
  user("a");
  user("b");
  EXPECT_TRUE(C::apply(users).empty());
  EXPECT_FALSE(fs::exists(config("a")));
  EXPECT_TRUE(loggedEvents("launch").empty());
}

TEST_F(UsersFolder, ADefaultThatCantBeMadeIsReported) {
  user("me");
  // A file where the Battle.net folder would go.
  fs::create_directories(users / "me" / "AppData" / "Roaming");
  // A plain file in the folder's place makes creating the folder fail. apply reports that in the
  // log and returns an empty list instead of throwing.
  testing::writeFile(users / "me" / "AppData" / "Roaming" / "Battle.net", "x");
  EXPECT_TRUE(C::apply(users).empty());
  EXPECT_EQ(loggedEvents("launch", "battlenet.config-not-made").size(), 1u);
}

}  // namespace
}  // namespace ombrel
