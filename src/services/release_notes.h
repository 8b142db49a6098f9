// Release notes as an update's description carries them (HTML or Markdown), read into
// sections of one-line items, and the one sentence that sums them up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/view/update_records.h"

namespace ombrel::ReleaseNotesText {

// The description read by its format word: none tries HTML, then Markdown; exactly "html"
// reads HTML only; any other word reads Markdown.
ReleaseNotes parse(const std::optional<std::string>& description,
                   const std::optional<std::string>& format);
ReleaseNotes fromHTML(std::string_view text);
ReleaseNotes fromMarkdown(std::string_view text);

// A heading's section title and kind: "" for items without a heading, "New", "Better",
// "Changed", "Fixed", "What to test", or the heading as written; none for a heading whose
// items are dropped ("Known issues").
std::optional<ReleaseNotes::Section> sectionFor(std::string_view heading);

// Sections without items dropped, and those of what to test first.
ReleaseNotes normalised(std::vector<ReleaseNotes::Section> sections);

// The first sentence of the first "New" section's first item (or the first section's).
std::optional<std::string> headline(const ReleaseNotes& notes);
// Up to and including the first ".", "!" or "?" followed by white space and a capital.
std::string firstSentence(std::string_view text);

std::string cleanHTML(std::string_view text);
std::string cleanMarkdown(std::string_view text);
// Every run of white space (no-break spaces and line ends too) as one space, trimmed.
std::string collapseWhitespace(std::string_view text);

}  // namespace ombrel::ReleaseNotesText
