/*
 * Looks a key up in the localiser shared by the process, then fills the "%@" places of the text
 * from left to right.
 */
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
  // With no localiser held, the key itself serves as the text.
  std::string text = localizer ? localizer->localized(key, note) : std::string(key);
  if (values.empty()) return text;
  // Each "%@" takes the next value while values remain; the rest of the text stays as it is.
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t next = 0; next < values.size(); ++next) {
    const std::size_t at = text.find("%@", from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += values[next];
    // The search goes on in the original text, so a "%@" inside an inserted value stays: "%@ of
    // %@" with "%@" and "3" gives "%@ of 3".
    from = at + 2;
  }
  out.append(text, from);
  return out;
}

}  // namespace ombrel
