// The model's current snapshot as a value the caller keeps, however the model hands it out.
#pragma once

#include <memory>

#include "model/view/view_state.h"

namespace ombrel {

inline ViewState viewOf(ViewState view) { return view; }
inline ViewState viewOf(const std::shared_ptr<const ViewState>& view) {
  return view ? *view : ViewState{};
}

}  // namespace ombrel
