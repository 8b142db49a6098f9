// The titles of bringing over, copying, running an installer and installing Rosetta are
// shown as they stand, so each comes through the localiser whole, its names in its places.
#include <gtest/gtest.h>

#include "core/store.h"
#include "model/app_model.h"
#include "model/ready_add_game_service.h"
#include "support/string_table.h"

namespace ombrel {
namespace {

TEST(ShownTaskTitles, ComeThroughTheLocaliser) {
  const auto bracketed = testing::bracketed();
  EXPECT_EQ(AppModel::bringingOverTitle("Quill"), "[Bringing over Quill]");
  EXPECT_EQ(AppModel::broughtOverEnd("Quill", GameID{"steam:7"}, Store::steam).title,
            "[Quill is ready]");
  EXPECT_EQ(AppModel::broughtOverEnd("Quill", GameID{"battlenet:none"}, Store::battlenet).title,
            "[Locate Quill in " + store::title(Store::battlenet) + "]");
  EXPECT_EQ(ReadyAddGameService::copyingTitle(" Quill ", "/games/Folder"), "[Copying Quill]");
  EXPECT_EQ(ReadyAddGameService::copyingTitle("", "/games/Folder"), "[Copying Folder]");
  EXPECT_EQ(AppModel::installingRosettaTitle(), "[Installing Rosetta]");
}

}  // namespace
}  // namespace ombrel
