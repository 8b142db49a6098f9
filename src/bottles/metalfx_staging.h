// The MetalFX upscaling DLLs that the graphics configuration stages into a bottle's
// system32 before a launch swap the same files the Windows-files refresh compares, so the
// refresh asks about and releases a staging through this interface.
#pragma once

#include <filesystem>
#include <string_view>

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

  // The live staging. Staging itself belongs to the graphics configuration, which has not
  // landed: until it does, nothing is ever staged, so its release does nothing.
  static const MetalFXStaging& live();
};

}  // namespace ombrel
