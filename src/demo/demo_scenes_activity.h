// The fixtures of the activity and store-menu scenes: store rows in chosen states, the
// set-up, bring-over and shader activities, the Steam install issue, and the scenes' root.
// Plain values apart from the root, which builds the bar under the window's parent.
#pragma once

#include <string>

#include "demo/demo_scene.h"
#include "model/post_play_shaders.h"
#include "model/view/activity_item.h"
#include "model/view/issue.h"
#include "model/view/store_item.h"
#include "model/view/view_state.h"

namespace ombrel {

struct ActivityDemoOpened;

namespace DemoScenes {

// The base fixtures with only Battle.net and Steam, in these states, and no game playing.
ViewState storesState(StoreItem::State steam, StoreItem::State battlenet);
// The same over another base state.
ViewState storesState(StoreItem::State steam, StoreItem::State battlenet, ViewState base);

ActivityItem steamSetupItem();
ActivityItem battlenetSetupItem();
ActivityItem skyrimBringOverItem();
ActivityItem steamReadyItem();

// Battle.net setting up with Steam ready: three activities.
ViewState manyActivitiesState();
// Both stores ready, Steam's set-up just finished.
ViewState steamReadyState();
// Both stores ready, the shaders of the last session just prepared.
ViewState shadersDoneState();

// Overwatch's shaders being prepared after play, a quarter done.
ShaderPrepRun shaderRun();
// What a shader run reports in the activity list.
ActivityItem shaderRunActivity(const ShaderPrepRun& run);

// Steam's installer did not finish; its id is the one a needsAttention Steam row names.
Issue steamInstallIssue();
// The drive of Fallout 4 is not connected.
Issue driveIssue();

// The root of one scene: the bar over `state` with a fresh set of preferences, every store's
// sign-in tip and the notification tip dismissed when `tipsSeen`.
DemoRootKind activityBar(std::string id, ActivityDemoOpened opened, bool tipsSeen,
                         bool quitQuestion, bool repairQuestion, ViewState state);

}  // namespace DemoScenes

}  // namespace ombrel
