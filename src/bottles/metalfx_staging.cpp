#include "bottles/metalfx_staging.h"

#include <system_error>

namespace ombrel {

namespace {

class NothingStaged final : public MetalFXStaging {
 public:
  void release(const std::filesystem::path&, const std::filesystem::path&) const override {}
};

}  // namespace

bool MetalFXStaging::isPresent(const std::filesystem::path& prefix) const {
  std::error_code error;
  return std::filesystem::symlink_status(prefix / entryName, error).type() !=
         std::filesystem::file_type::not_found;
}

const MetalFXStaging& MetalFXStaging::live() {
  static const NothingStaged staging;
  return staging;
}

}  // namespace ombrel
