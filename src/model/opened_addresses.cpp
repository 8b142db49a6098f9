// Handing web pages and mail drafts to the desktop's programs, judged by the opener's answer:
// many desktops have no mail program, some no browser, and the player is told so rather than
// left waiting for a window that never comes.
#include <functional>
#include <memory>
#include <string>

#include "base/brand.h"
#include "base/log.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/mail_draft.h"

namespace ombrel {

Issue AppModel::notOpenedIssue(const std::string& url) {
  Issue issue{.id = "notOpened@" + url,
              .code = IssueCode::unexpected,
              .scope = ActivityItem::Scope::app(),
              .title = {},
              .message = {},
              .recovery = {},
              .log = std::nullopt};
  if (const std::optional<MailDraft> draft = MailDraft::of(url)) {
    issue.title = localized("No mail app opened", "Title of a card");
    issue.message = localized(
        "Write to %@ from your e-mail: Copy Draft puts the draft on the clipboard.",
        "Where no mail program took a mail draft", {draft->address});
    issue.recovery = Recovery::copying(Recovery::Kind::copyDraft, draft->text());
  } else {
    issue.title = localized("No browser opened", "Title of a card");
    issue.message = localized("Open “%@” in your browser: Copy Link puts it on the clipboard.",
                              "Where no browser took a web address", {url});
    issue.recovery = Recovery::copying(Recovery::Kind::copyLink, url);
  }
  return issue;
}

void AppModel::openAddress(const std::string& url, std::function<void()> taken) {
  if (isDemo || url.empty()) return;
  spawn([weak = weak_from_this(), main = setup_.main, open = addressOpener, url,
         taken = std::move(taken)](std::stop_token) mutable {
    const bool opened = open && open(url);
    if (!opened) Log::info("model", "address.none-opened");
    main->post([weak, url, opened, taken = std::move(taken)] {
      auto self = weak.lock();
      if (!self) return;
      if (opened) {
        if (taken) taken();
        return;
      }
      self->tasks.modify([&](TaskCenter& center) { center.post(notOpenedIssue(url)); });
    });
  });
}

}  // namespace ombrel
