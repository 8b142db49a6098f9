#include "platform/code_signature.h"

namespace ombrel {

bool StandInCodeSignature::compiles(std::string_view requirement) { return !requirement.empty(); }

bool StandInCodeSignature::validates(const std::filesystem::path&, std::string_view) {
  return true;
}

Shared<CodeSignature>& CodeSignature::sharedHolder() {
  // Never destroyed, so that work done while the process ends still finds it.
  static auto* holder =
      new Shared<CodeSignature>([] { return std::make_shared<StandInCodeSignature>(); });
  return *holder;
}

std::shared_ptr<CodeSignature> CodeSignature::shared() { return sharedHolder().get(); }

}  // namespace ombrel
