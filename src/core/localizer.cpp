#include "core/localizer.h"

namespace ombrel {

std::shared_ptr<const Localizer> Localizer::shared() { return sharedHolder().get(); }

Shared<const Localizer>& Localizer::sharedHolder() {
  static Shared<const Localizer> holder([] { return std::make_shared<const EnglishLocalizer>(); });
  return holder;
}

std::string localized(std::string_view key, std::string_view note,
                      const std::vector<std::string>& values) {
  std::shared_ptr<const Localizer> localizer = Localizer::shared();
  const std::string text = localizer ? localizer->localized(key, note) : std::string(key);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%@") == 0 && next < values.size()) {
      out += values[next++];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace ombrel
