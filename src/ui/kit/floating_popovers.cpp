/*
 * Keeps the set of ids whose popovers are open and announces a change only when the set really
 * changes. A tracker ties one id to an owner widget and remembers its open flag, which counts only
 * while the owner is visible. Showing the owner registers the flag, while hiding or destroying it
 * takes the id out.
 */
#include "ui/kit/floating_popovers.h"

#include <QEvent>
#include <QWidget>

namespace ombrel {

FloatingPopovers::FloatingPopovers(QObject* parent) : QObject(parent) {}

Shared<FloatingPopovers>& FloatingPopovers::shared() {
  static Shared<FloatingPopovers> holder([] { return std::make_shared<FloatingPopovers>(); });
  return holder;
}

// An id is held once, not counted: if two trackers share one, closing either removes it for both.
void FloatingPopovers::set(const std::string& id, bool open) {
  const bool changes = open ? open_.insert(id).second : open_.erase(id) > 0;
  if (changes) emit changed();
}

FloatingPopoverTracker::FloatingPopoverTracker(QWidget* owner, std::string id, bool isOpen,
                                               FloatingPopovers* registry)
    : QObject(owner),
      owner_(owner),
      id_(std::move(id)),
      isOpen_(isOpen),
      registry_(registry ? registry : FloatingPopovers::shared().get().get()) {
  owner_->installEventFilter(this);
  // An owner already on screen counts its first flag as a change.
  if (ownerOnScreen() && registry_) registry_->set(id_, isOpen_);
}

FloatingPopoverTracker::~FloatingPopoverTracker() {
  // The owner is going (or stops tracking): its popover cannot stay registered.
  if (registry_) registry_->set(id_, false);
}

void FloatingPopoverTracker::setOpen(bool isOpen) {
  if (isOpen == isOpen_) return;
  isOpen_ = isOpen;
  // While the owner is hidden only the flag is kept; the next Show event passes it on.
  if (ownerOnScreen() && registry_) registry_->set(id_, isOpen_);
}

bool FloatingPopoverTracker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && registry_) {
    // The flag survives a hide, so a popover still marked open is registered again here.
    if (event->type() == QEvent::Show) registry_->set(id_, isOpen_);
    if (event->type() == QEvent::Hide) registry_->set(id_, false);
  }
  return QObject::eventFilter(watched, event);
}

bool FloatingPopoverTracker::ownerOnScreen() const { return owner_->isVisible(); }

FloatingPopoverTracker* tracksFloatingPopover(QWidget* owner, const std::string& id, bool isOpen,
                                              FloatingPopovers* registry) {
  // The owner is the tracker's parent and deletes it, so the caller need not keep the pointer.
  return new FloatingPopoverTracker(owner, id, isOpen, registry);
}

}  // namespace ombrel
