/*
 * Turns UTF-8 into ICU's UTF-16 strings or into UTF-32 scalars, works on those and converts the
 * result back. The only state kept between calls is the per-thread cache of transliterators. ICU
 * failures don't throw: a transform that can't be built gives nullopt, normalization hands back
 * its input, and the grapheme cutter falls back to single scalars. The trimming functions and the
 * control character check are built on scalars().
 */
#include "base/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <map>
#include <memory>

namespace ombrel::Unicode {

namespace {

icu::UnicodeString fromUTF8(std::string_view text) {
  // ICU counts in 32 bits, so a text must stay below 2 GiB for this cast to keep its size.
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Transliterators are costly to build and not meant to be shared between threads, so each
// thread keeps the ones it has used.
icu::Transliterator* cachedTransliterator(std::string_view transformID) {
  thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>, std::less<>> cache;
  if (auto found = cache.find(transformID); found != cache.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> made(
      icu::Transliterator::createInstance(fromUTF8(transformID), UTRANS_FORWARD, status));
  // A failed build is cached as a null pointer too, so a bad ID costs one attempt per thread and
  // later calls get null at once.
  if (U_FAILURE(status)) made.reset();
  // The map owns the object. The raw pointer stays good until the thread ends, because entries are
  // never removed and std::map doesn't move its nodes.
  auto* raw = made.get();
  cache.emplace(std::string(transformID), std::move(made));
  return raw;
}

const icu::Normalizer2* normalizer(NormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances, so the caller must not delete the pointer.
  const icu::Normalizer2* result = form == NormalForm::nfc
                                       ? icu::Normalizer2::getNFCInstance(status)
                                       : icu::Normalizer2::getNFDInstance(status);
  return U_SUCCESS(status) ? result : nullptr;
}

icu::UnicodeString normalize(const icu::UnicodeString& text, NormalForm form) {
  const icu::Normalizer2* n = normalizer(form);
  if (n == nullptr) return text;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = n->normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

}  // namespace

std::string firstLetterCapitalized(std::string_view text) {
  if (text.empty()) return {};
  // An ASCII first byte is a whole character, so the rest is copied byte for byte, malformed bytes
  // included; the ICU path below would turn those into U+FFFD.
  if (static_cast<unsigned char>(text[0]) < 0x80) {
    std::string result(text);
    if (result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 'a' + 'A');
    return result;
  }
  const icu::UnicodeString whole = fromUTF8(text);
  // Steps over one code point rather than one unit, so a surrogate pair isn't split: end is 2 for
  // a letter past U+FFFF and 1 otherwise.
  const int32_t end = whole.moveIndex32(0, 1);
  icu::UnicodeString first(whole, 0, end);
  // Title case can lengthen the letter ("ß" becomes "Ss"), which is why the rest is appended
  // afterwards instead of the letter being replaced in place.
  first.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE);
  first.append(whole, end, whole.length() - end);
  return toUTF8(first);
}

std::string lowercased(std::string_view text) {
  // Plain ASCII lower-cases the same in the root locale; skip ICU for the common case.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string result(text);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
  }
  icu::UnicodeString u = fromUTF8(text);
  u.toLower(icu::Locale::getRoot());
  return toUTF8(u);
}

std::optional<std::string> transliterated(std::string_view text, std::string_view transformID) {
  icu::Transliterator* transform = cachedTransliterator(transformID);
  if (transform == nullptr) return std::nullopt;
  icu::UnicodeString u = fromUTF8(text);
  transform->transliterate(u);
  return toUTF8(u);
}

std::string foldedCaseAndDiacritics(std::string_view text) {
  // Decomposing has to come first: a precomposed "É" is a letter, and only as "E" plus U+0301 does
  // it have a mark to drop, which leaves "e" after folding. Letters without a decomposition, such
  // as "ø", keep their shape.
  icu::UnicodeString decomposed = normalize(fromUTF8(text), NormalForm::nfd);
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  kept.foldCase(U_FOLD_CASE_DEFAULT);
  // Composing again rejoins what decomposition split without dropping anything, such as Hangul
  // syllables, whose parts are letters and not marks.
  return toUTF8(normalize(kept, NormalForm::nfc));
}

std::string normalized(std::string_view text, NormalForm form) {
  return toUTF8(normalize(fromUTF8(text), form));
}

int caseInsensitiveCompare(std::string_view a, std::string_view b) {
  // The order is that of UTF-16 units after folding, so characters past U+FFFF sort before U+E000
  // to U+FFFF. Nothing is normalized: a precomposed "é" and "e" plus U+0301 compare as different.
  return fromUTF8(a).caseCompare(fromUTF8(b), U_FOLD_CASE_DEFAULT);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return caseInsensitiveCompare(a, b) == 0;
}

std::string trimmedWhitespace(std::string_view text) {
  // Each step below removes one whole character. When all of them are white space, begin meets end
  // and the result is empty.
  std::u32string all = scalars(text);
  std::size_t begin = 0;
  std::size_t end = all.size();
  while (begin < end && u_isUWhiteSpace(static_cast<UChar32>(all[begin]))) ++begin;
  while (end > begin && u_isUWhiteSpace(static_cast<UChar32>(all[end - 1]))) --end;
  icu::UnicodeString out;
  for (std::size_t i = begin; i < end; ++i) out.append(static_cast<UChar32>(all[i]));
  return toUTF8(out);
}

std::string trimmedHorizontal(std::string_view text) {
  auto blank = [](char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
  };
  std::u32string all = scalars(text);
  std::size_t begin = 0;
  std::size_t end = all.size();
  while (begin < end && blank(all[begin])) ++begin;
  while (end > begin && blank(all[end - 1])) --end;
  icu::UnicodeString out;
  for (std::size_t i = begin; i < end; ++i) out.append(static_cast<UChar32>(all[i]));
  return toUTF8(out);
}

std::vector<std::string> graphemes(std::string_view text) {
  icu::UnicodeString u = fromUTF8(text);
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    // Without ICU's rules each scalar stands alone.
    for (char32_t c : scalars(text)) {
      icu::UnicodeString one;
      one.append(static_cast<UChar32>(c));
      out.push_back(toUTF8(one));
    }
    return out;
  }
  breaks->setText(u);
  // Boundaries are UTF-16 offsets into u, and each neighbouring pair encloses one cluster. An
  // empty text gives DONE at once and so an empty list.
  std::int32_t start = breaks->first();
  for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    // The temporary substring borrows u's buffer, so it is converted while u is alive and
    // unchanged.
    out.push_back(toUTF8(u.tempSubStringBetween(start, end)));
  }
  return out;
}

std::u32string scalars(std::string_view text) {
  icu::UnicodeString u = fromUTF8(text);
  std::u32string out;
  // A scalar takes one or two UTF-16 units, so this length is an upper bound.
  out.reserve(static_cast<std::size_t>(u.length()));
  for (std::int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

void appendScalar(std::string& out, char32_t c) {
  // The caller must pass a Unicode scalar value; the range alone picks the number of bytes. U+20AC
  // takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string fromScalars(const std::u32string& scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (const char32_t c : scalars) appendScalar(out, c);
  return out;
}

bool hasControlCharacters(std::string_view text) {
  // Looks at scalars and not bytes, because 0x80 to 0x9F also occur as continuation bytes of
  // ordinary characters.
  for (char32_t scalar : scalars(text)) {
    if (isControl(scalar)) return true;
  }
  return false;
}

std::size_t scalarCount(std::string_view text) {
  return static_cast<std::size_t>(fromUTF8(text).countChar32());
}

}  // namespace ombrel::Unicode
