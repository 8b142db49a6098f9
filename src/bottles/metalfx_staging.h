// The MetalFX upscaling DLLs that the graphics configuration stages into a bottle's
// system32 before a launch swap the same files the Windows-files refresh compares, so the
// refresh asks about and releases a staging through this interface.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shared.h"

namespace ombrel {

class MetalFXStaging {
 public:
  virtual ~MetalFXStaging() = default;

  // The entry that marks a staging in a prefix.
  static constexpr std::string_view entryName = "ombrel-metalfx-staging";

  // Whether the prefix holds that entry, of any kind (a dangling link counts).
  virtual bool isPresent(const std::filesystem::path& prefix) const;
  // Puts back the DLLs a staging replaced and removes it; never fails towards the caller.
  virtual void release(const std::filesystem::path& prefix,
                       const std::filesystem::path& engine) const = 0;
  // Stages the engine's DLLs for the owner's launch; true when it put a new staging in place.
  // Throws when it can't.
  virtual bool stage(const std::filesystem::path& engine, const std::filesystem::path& prefix,
                     const std::string& owner, bool othersRunning) const = 0;

  // The staging of the graphics configuration, which the app sets in; the stand-in stages
  // nothing, so its release has nothing to do.
  static std::shared_ptr<const MetalFXStaging> shared();
  static Shared<const MetalFXStaging>& sharedHolder();
  // Asks shared() at every call, for callers that hold on to a reference.
  static const MetalFXStaging& live();
};

}  // namespace ombrel
