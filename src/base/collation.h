// Ordering texts the way the player reads them: ICU's collation for the user's locale,
// ignoring letter case (accents still count), for lists sorted by title.
#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace ombrel {

class TitleCollator {
 public:
  // How runs of digits compare: digit by digit, or by the numbers they write (the order a
  // file manager lists names in: "Game 2" before "Game 10").
  enum class Digits { asText, asNumbers };

  // The default locale's rules; the root locale's for the C locale or when ICU has none.
  explicit TitleCollator(Digits digits = Digits::asText);
  ~TitleCollator();
  TitleCollator(const TitleCollator&) = delete;
  TitleCollator& operator=(const TitleCollator&) = delete;

  // Negative, zero or positive like strcmp.
  int compare(std::string_view a, std::string_view b) const;
  bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
  // Bytes that order as compare() orders the texts: for sorting many texts, each key made
  // once and compared as plain bytes.
  std::string sortKey(std::string_view text) const;

 private:
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace ombrel
