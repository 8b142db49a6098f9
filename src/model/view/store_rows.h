// The store rows and the disk-usage rows of the snapshot.
#pragma once

#include "core/store.h"
#include "model/view/build_context.h"
#include "model/view/store_item.h"

namespace ombrel::StoreRows {

// The row of one shown store; "started recently" is measured against the build time.
StoreItem item(Store store, const ViewState::Context& context);

}  // namespace ombrel::StoreRows
