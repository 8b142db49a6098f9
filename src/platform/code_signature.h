// Code signatures of Mac programs: the validation of code against a code-signing
// requirement.
//
// Linux has no code signing. The stand-in accepts any code against a requirement that has
// text: Linux engines carry no signatures, and feed engines are held to the signed feed's
// digests of their archives and of every file instead.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/shared.h"

namespace ombrel {

class CodeSignature {
 public:
  virtual ~CodeSignature() = default;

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
  bool compiles(std::string_view requirement) override;
  bool validates(const std::filesystem::path& code, std::string_view requirement) override;
};

}  // namespace ombrel
