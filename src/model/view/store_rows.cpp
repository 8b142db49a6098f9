/*
 * Builds one store's row from the build context and the model it points to. It finds the store's
 * first active activity and first issue, reads its readiness, and lets the first condition that
 * holds decide the state: set-up work, a running or starting client, an issue, ready, not set up.
 * The sign-in and blocked fields are filled in afterwards, whatever the state.
 */
#include "model/view/store_rows.h"

#include <optional>

#include "model/app_model.h"

namespace ombrel::StoreRows {

StoreItem item(Store store, const ViewState::Context& context) {
  const AppModel& model = *context.model;
  StoreItem row;
  row.store = store;

  std::optional<ActivityItem> activity;
  for (const ActivityItem& candidate : context.active) {
    const Store* scoped = candidate.scope.storeValue();
    if (scoped && *scoped == store) {
      activity = candidate;
      break;
    }
  }
  // Points into the model's issue list, so that list must stay unchanged until the id is taken for
  // the state below.
  const Issue* issue = nullptr;
  for (const Issue& candidate : model.tasks->issues) {
    const Store* scoped = candidate.scope.storeValue();
    if (scoped && *scoped == store) {
      issue = &candidate;
      break;
    }
  }
  // With both true, an activity counts just when isStoreSetup() holds; with either false,
  // whichever activity was found shows as setting up.
  const bool bottleReady = model.bottleReady->contains(store);
  const bool clientReady = model.clientReady->contains(store);

  // A warm-up or other store work of a store that is set up does not hide the store's state.
  if (activity && !(bottleReady && clientReady && !activity->isStoreSetup()))
    row.state = StoreItem::State::settingUp(activity->id);
  else if (model.running->clients.contains(store) || model.isStoreStarting(store, context.now))
    row.state = StoreItem::State::open();
  else if (issue)
    row.state = StoreItem::State::needsAttention(issue->id);
  else if (bottleReady && clientReady)
    row.state = StoreItem::State::ready();
  else
    row.state = StoreItem::State::notSetUp();

  // Other stores keep the defaults: no note and sign-in not blocked.
  if (store == Store::battlenetCN) {
    row.signInNote = AppModel::chinaSignInNote(model.chinaSignInBrowser.get());
    row.signInBlocked = !model.chinaSignInBrowser->has_value();
  }
  if (model.setUpNeedsUnverifiedInstaller(store, clientReady))
    row.setUpBlockedBy = IssueCode::installerSignerUnknown;
  return row;
}

}  // namespace ombrel::StoreRows
