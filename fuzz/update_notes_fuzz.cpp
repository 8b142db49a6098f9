// Any bytes, as an update's description in each format, as the shipped release file and as
// the payload of a signed index's app item, must give notes, an offer or nothing; what is
// read must keep the readers' bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/json_read.h"
#include "feed_fuzz_signing.h"
#include "services/release_notes.h"
#include "services/update_choices.h"
#include "services/update_feed_framework.h"

namespace {

// Read notes keep no section without items.
void check(const ombrel::ReleaseNotes& notes) {
  for (const ombrel::ReleaseNotes::Section& section : notes.sections)
    if (section.items.empty()) std::abort();
  (void)ombrel::ReleaseNotesText::headline(notes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrel;
  if (size > 65'536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::optional<std::string>& format :
       {std::optional<std::string>(), std::optional<std::string>("html"),
        std::optional<std::string>("markdown")}) {
    check(ReleaseNotesText::parse(text, format));
  }
  const std::string sentence = ReleaseNotesText::firstSentence(text);
  if (sentence.size() > text.size()) std::abort();

  if (const std::optional<nlohmann::json> value = JSONRead::object(text)) {
    if (const auto notes = ReleaseNotes::fromValue(JSONRead::member(*value, "OmbrelReleaseNotes")))
      (void)ReleaseNotesText::headline(*notes);
    (void)ReleaseNotes::releaseDate(JSONRead::member(*value, "OmbrelReleaseDate"));
  }

  const fuzzing::FuzzReleaseKey& key = fuzzing::releaseKey();
  if (const std::optional<AppUpdateOffer> offer = AppFeedItem::read(key.sign(text), key.ring())) {
    if (!AppLocation::versionParts(offer->item.version)) std::abort();
    if (!offer->archive.path.starts_with("app/") || offer->archive.sha256.size() != 64 ||
        offer->archive.size < 1)
      std::abort();
  }
  return 0;
}
