// The small inline Markdown of help topics and onboarding sentences: **strong**, *emphasis*,
// `code` and [text](address) links over plain text. Everything else (list marks, heading
// marks, line breaks, runs of spaces) stays as typed, and nothing is read as HTML. A link
// may go only to the app's own settings links ("ombrel://settings/<row>") or to an https
// address; any other link shows its text alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/view/setting_link.h"

class QTextDocument;

namespace ombrel {

struct InlineRun {
  std::string text;
  bool strong = false;
  bool emphasis = false;
  bool code = false;
  // Only an allowed address.
  std::optional<std::string> link;
  bool operator==(const InlineRun&) const = default;
};

namespace InlineMarkdown {

// The runs of the text; text the parser can't read (an unclosed mark, invalid UTF-8) comes
// back as one plain run of the text unchanged.
std::vector<InlineRun> parse(std::string_view text);
// Whether a link may point there.
bool allowedLink(std::string_view address);
// The settings row of an "ombrel://settings/<row>" link; none for any other address.
std::optional<SettingsRow> settingsRow(std::string_view address);
// The text alone, marks taken off.
std::string plainText(std::string_view text);
// Fills the document with the runs, links as anchors, through plain-text inserts only.
void fill(QTextDocument& document, std::string_view text, double fontSize);

}  // namespace InlineMarkdown

}  // namespace ombrel
