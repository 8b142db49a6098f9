// A "mailto:" address read back as the mail it drafts, for the player to write it by hand
// where no mail program took it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

struct MailDraft {
  std::string address;
  std::string subject;
  std::string body;

  // The recipient and the decoded subject and body of a "mailto:" address; none for any other
  // address. Line ends come back as "\n".
  static std::optional<MailDraft> of(std::string_view url);
  // "To: ", "Subject: ", an empty line and the body, as a mail program would start it.
  std::string text() const;

  bool operator==(const MailDraft&) const = default;
};

}  // namespace ombrel
