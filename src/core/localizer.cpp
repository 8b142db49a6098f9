#include "core/localizer.h"

namespace ombrel {

Shared<Localizer>& Localizer::shared() {
  static Shared<Localizer> holder([] { return std::make_shared<EnglishLocalizer>(); });
  return holder;
}

std::string localized(std::string_view key, std::string_view note,
                      const std::vector<std::string>& values) {
  std::shared_ptr<Localizer> localizer = Localizer::shared().get();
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
