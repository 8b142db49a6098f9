// Whether the app is being removed. Once its data root is about to go to the Trash, writers
// into the data root (the folder setup, the event log, saved choices, art downloads) do
// nothing, so none of them makes the folder again behind the removal.
#pragma once

namespace ombrel::AppRemoving {

bool underway();
// Set just before the app's files go to the Trash; the process ends after.
void begin();
// Only for a removal that stopped before anything was removed.
void cancel();

}  // namespace ombrel::AppRemoving
