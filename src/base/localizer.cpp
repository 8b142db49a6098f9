#include "base/localizer.h"

#include <charconv>

namespace ombrel {

std::shared_ptr<const Localizer> Localizer::shared() { return sharedHolder().get(); }

Shared<const Localizer>& Localizer::sharedHolder() {
  static Shared<const Localizer> holder([] { return std::make_shared<const EnglishLocalizer>(); });
  return holder;
}

std::string localized(std::string_view key, std::string_view note,
                      const std::vector<std::string>& values) {
  std::shared_ptr<const Localizer> localizer = Localizer::shared();
  std::string text = localizer ? localizer->localized(key, note) : std::string(key);
  if (values.empty()) return text;
  // A "%@" takes the next value; a numbered "%2$@" takes that value wherever it stands, so a
  // translation may put the values in its own order. A place without a value stays as it is.
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find('%', from);
    if (at == std::string::npos) break;
    std::size_t index = 0;
    std::size_t end = 0;
    if (text.compare(at + 1, 1, "@") == 0) {
      index = next++;
      end = at + 2;
    } else {
      const char* digits = text.data() + at + 1;
      const char* last = text.data() + text.size();
      std::size_t number = 0;
      const auto [ptr, error] = std::from_chars(digits, last, number);
      const std::size_t after = static_cast<std::size_t>(ptr - text.data());
      if (error != std::errc() || number == 0 || text.compare(after, 2, "$@") != 0) {
        out.append(text, from, at + 1 - from);
        from = at + 1;
        continue;
      }
      index = number - 1;
      end = after + 2;
    }
    out.append(text, from, at - from);
    if (index < values.size()) {
      out += values[index];
    } else {
      out.append(text, at, end - at);
    }
    from = end;
  }
  out.append(text, from);
  return out;
}

}  // namespace ombrel
