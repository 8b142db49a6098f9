// A fresh data root for one test: a temporary folder named by OMBREL_DATA_ROOT, with
// Paths made to read it. The previous environment and data root come back afterwards.
#pragma once

#include <filesystem>
#include <optional>

#include "support/test_support.h"

namespace ombrel::testing {

class TempDataRoot {
 public:
  TempDataRoot();
  ~TempDataRoot();
  TempDataRoot(const TempDataRoot&) = delete;
  TempDataRoot& operator=(const TempDataRoot&) = delete;

  // The data root (it exists; the folders under it do not until createFolders()).
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return folder_ / child;
  }

 private:
  TempDir folder_;
  std::optional<ScopedEnv> environment_;
};

}  // namespace ombrel::testing
