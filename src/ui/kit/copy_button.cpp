/*
 * A click runs the caller's copy action, and its report comes back through a guarded pointer.
 * Success marks the button as copied, claims the group's id and starts the hold; the end of the
 * hold takes back the mark, and the id too if this button still has it. Both steps, and each
 * change of the group, lead to refresh(), which derives the title from that state. The hold is a
 * timerfd read through a socket notifier, so it ends only while the event loop runs.
 */
#include "ui/kit/copy_button.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>

#include "core/localizer.h"

namespace ombrel {

ContinuousHoldTimer::ContinuousHoldTimer() {
  fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("The copy button could not make its timer.");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  notifier_->setEnabled(false);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    std::uint64_t expirations = 0;
    // The descriptor does not block: if a cancel has already drained it, the read fails and a late
    // activation calls nothing.
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    notifier_->setEnabled(false);
    // The function may start the timer again; take it out first.
    auto fired = std::move(fired_);
    fired_ = nullptr;
    if (fired) fired();
  });
}

ContinuousHoldTimer::~ContinuousHoldTimer() {
  // The notifier goes before the descriptor is closed, so it never watches a number that the
  // system may hand out again.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void ContinuousHoldTimer::start(std::chrono::milliseconds duration, std::function<void()> fired) {
  // Must come before the new function is stored, since cancel() clears fired_.
  cancel();
  fired_ = std::move(fired);
  // A timerfd set to zero is disarmed rather than due at once, so a hold of 0 or less becomes 1
  // ms. As an example, 1500 ms splits into 1 s and 500000000 ns.
  auto ms = std::max<std::chrono::milliseconds::rep>(duration.count(), 1);
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
  spec.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  ::timerfd_settime(fd_, 0, &spec, nullptr);
  notifier_->setEnabled(true);
}

void ContinuousHoldTimer::cancel() {
  itimerspec stop{};
  ::timerfd_settime(fd_, 0, &stop, nullptr);
  // A wake-up that came in before the cancel must not fire later.
  std::uint64_t expirations = 0;
  while (::read(fd_, &expirations, sizeof expirations) == sizeof expirations) {
  }
  notifier_->setEnabled(false);
  fired_ = nullptr;
}

void CopyGroup::setCurrent(std::optional<std::string> id) {
  if (id == current_) return;
  current_ = std::move(id);
  emit changed();
}

CopyButton::CopyButton(QAbstractButton* button, Options options, CopyAction copy,
                       std::unique_ptr<HoldTimer> timer)
    : QObject(button),
      button_(button),
      options_(std::move(options)),
      shared_(options_.shared),
      copy_(std::move(copy)),
      timer_(timer ? std::move(timer) : std::make_unique<ContinuousHoldTimer>()) {
  QObject::connect(button, &QAbstractButton::clicked, this, [this] { this->copy(); });
  if (shared_) QObject::connect(shared_, &CopyGroup::changed, this, [this] { refresh(); });
  refresh();
}

CopyButton::~CopyButton() = default;

void CopyButton::copy() {
  if (!copy_) return;
  // The action may report after this button is gone; the late report then does nothing. A failed
  // copy leaves the title and a running hold as they are.
  QPointer<CopyButton> self(this);
  copy_([self](bool ok) {
    if (self && ok) self->succeeded();
  });
}

void CopyButton::succeeded() {
  // Set before the group is told, because changed() refreshes the sharing buttons at once, this
  // one included.
  copied_ = true;
  if (shared_) shared_->setCurrent(options_.id);
  ++copies_;
  // Every success starts the whole hold again; the earlier one ends unseen.
  timer_->start(options_.holds, [this] { holdEnded(); });
  refresh();
}

void CopyButton::holdEnded() {
  copied_ = false;
  // Another button may have copied since; its "Copied" stays.
  if (shared_ && shared_->current() == options_.id) shared_->setCurrent(std::nullopt);
  refresh();
}

// In a group both conditions count: when A copies and then B, A's copied_ stays true until its
// hold ends, but A shows its title because the current id is B's. Buttons of one group therefore
// need different ids.
bool CopyButton::showsCopied() const {
  if (!copied_) return false;
  if (shared_) return shared_->current() == options_.id;
  return true;
}

void CopyButton::refresh() {
  if (!button_) return;
  button_->setText(QString::fromStdString(
      showsCopied() ? localized("Copied", "A copy button after it copied") : options_.title));
}

namespace Pasteboard {

bool copy(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(text));
  return true;
}

bool write(const QImage& image) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  // The clear comes first, so a null picture still leaves the clipboard empty.
  if (image.isNull()) return false;
  clipboard->setImage(image);
  const QMimeData* held = clipboard->mimeData();
  return held && held->hasImage();
}

}  // namespace Pasteboard

}  // namespace ombrel
