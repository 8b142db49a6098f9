// The note on the page of a game that another Wine application already holds: that it does,
// and what bringing it over involves. It only informs; the main button brings it over.
#pragma once

#include <optional>

#include "core/cross_over_info.h"
#include "core/store.h"
#include "ui/kit/notice.h"

namespace ombrel {

class ImportNote : public Notice {
 public:
  ImportNote(const CrossOverInfo& info, const std::optional<Store>& store, bool storeReady,
             QWidget* parent = nullptr);

  const CrossOverInfo& info() const { return info_; }

 private:
  CrossOverInfo info_;
};

}  // namespace ombrel
