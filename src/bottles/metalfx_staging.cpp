#include "bottles/metalfx_staging.h"

#include <system_error>

namespace ombrel {

namespace {

// Inherits isPresent(), so an entry already in the prefix is still reported.
class NothingStaged final : public MetalFXStaging {
 public:
  void release(const std::filesystem::path&, const std::filesystem::path&) const override {}
  bool stage(const std::filesystem::path&, const std::filesystem::path&, const std::string&,
             bool) const override {
    return false;
  }
};

class SharedStaging final : public MetalFXStaging {
 public:
  // Forwarded too, so that an override in the current staging is used instead of the base check.
  bool isPresent(const std::filesystem::path& prefix) const override {
    return shared()->isPresent(prefix);
  }
  void release(const std::filesystem::path& prefix,
               const std::filesystem::path& engine) const override {
    shared()->release(prefix, engine);
  }
  bool stage(const std::filesystem::path& engine, const std::filesystem::path& prefix,
             const std::string& owner, bool othersRunning) const override {
    return shared()->stage(engine, prefix, owner, othersRunning);
  }
};

}  // namespace

bool MetalFXStaging::isPresent(const std::filesystem::path& prefix) const {
  std::error_code error;
  // symlink_status doesn't follow links, which is why a dangling one counts. Only a definite "not
  // found" gives false; a failure such as denied access yields another type and so true.
  return std::filesystem::symlink_status(prefix / entryName, error).type() !=
         std::filesystem::file_type::not_found;
}

Shared<const MetalFXStaging>& MetalFXStaging::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<const MetalFXStaging>([] { return std::make_shared<const NothingStaged>(); });
  return *holder;
}

std::shared_ptr<const MetalFXStaging> MetalFXStaging::shared() { return sharedHolder().get(); }

const MetalFXStaging& MetalFXStaging::live() {
  static const SharedStaging staging;
  return staging;
}

}  // namespace ombrel
