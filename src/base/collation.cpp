#include "base/collation.h"

#include <algorithm>
#include <cstdint>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ombrel {

TitleCollator::TitleCollator(Digits digits) {
  // The C and POSIX locales come through as "en_US_POSIX", whose rules order by code point
  // and keep capitals apart; the root rules are the neutral reading of "no language".
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator_) {
    status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  // Secondary strength: base letters and accents count, letter case does not.
  if (collator_) collator_->setStrength(icu::Collator::SECONDARY);
  if (collator_ && digits == Digits::asNumbers) {
    status = U_ZERO_ERROR;
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  }
}

TitleCollator::~TitleCollator() = default;

int TitleCollator::compare(std::string_view a, std::string_view b) const {
  if (!collator_) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator_->compareUTF8(
      icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a.compare(b);
  return static_cast<int>(result);
}

std::string TitleCollator::sortKey(std::string_view text) const {
  if (!collator_) return std::string(text);
  const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string key(std::max<std::size_t>(32, text.size() * 2), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::int32_t needed = collator_->getSortKey(
        wide, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
    if (needed <= 0) return std::string(text);
    if (static_cast<std::size_t>(needed) <= key.size()) {
      // The key ends in a zero byte, which comparing keys needs no more than a string does.
      key.resize(static_cast<std::size_t>(needed) - 1);
      return key;
    }
    key.resize(static_cast<std::size_t>(needed));
  }
  return std::string(text);
}

}  // namespace ombrel
