// Code signatures of Mac programs and app bundles: the signing tool, what a signature says,
// and the validation of code against a code-signing requirement.
//
// Linux has no code signing. The stand-in does the least the app's own checks need: the
// tool seals an app bundle it is asked to sign (its identifier, and a digest of every file
// in it, Info.plist included), its verify run finds a bundle changed since, and the sealed
// identifier and Info.plist read back as a signature's would. Validation against a
// requirement accepts any code: Linux engines carry no signatures, and feed engines are
// held to the signed feed's digests of their archives and of every file instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared.h"

namespace ombrel {

class CodeSignature {
 public:
  // What a signature says about its code.
  struct Information {
    // The signing identifier.
    std::string identifier;
    // The bytes of the Info.plist the signature seals; nullopt when it seals none, or the
    // bundle's Info.plist is no longer the one it sealed.
    std::optional<std::vector<std::uint8_t>> infoPlist;

    bool operator==(const Information&) const = default;
  };

  virtual ~CodeSignature() = default;

  // Runs the signing tool with these arguments and returns its exit status: signing
  // ("--sign" with an identity) or verifying ("--verify").
  virtual std::int32_t runTool(const std::vector<std::string>& arguments) = 0;
  // The signature's facts; nullopt when the code carries none that can be read.
  virtual std::optional<Information> information(const std::filesystem::path& code) = 0;
  // Whether the requirement text compiles.
  virtual bool compiles(std::string_view requirement) = 0;
  // Whether the code's signature is valid under strict validation and satisfies the
  // (compiled) requirement.
  virtual bool validates(const std::filesystem::path& code, std::string_view requirement) = 0;

  // The process's code-signature service: the stand-in below unless replaced.
  static std::shared_ptr<CodeSignature> shared();
  // Where shared() comes from: set where the app is assembled, overridden in tests.
  static Shared<CodeSignature>& sharedHolder();
};

class StandInCodeSignature final : public CodeSignature {
 public:
  // Where a sealed bundle keeps its seal, relative to the bundle.
  static constexpr std::string_view sealPath = "Contents/_CodeSignature/CodeResources";

  std::int32_t runTool(const std::vector<std::string>& arguments) override;
  std::optional<Information> information(const std::filesystem::path& code) override;
  bool compiles(std::string_view requirement) override;
  bool validates(const std::filesystem::path& code, std::string_view requirement) override;
};

}  // namespace ombrel
