// Which floating popovers are open now, app-wide, so that views floating over the page (the
// game page's run panel) can step aside while one is up. Owners register through a tracker
// that follows their own showing, hiding and destruction, so a popover never stays
// registered after its owner is gone.
#pragma once

#include <QObject>
#include <QPointer>
#include <set>
#include <string>

#include "platform/shared.h"

class QWidget;

namespace ombrel {

class FloatingPopovers : public QObject {
  Q_OBJECT

 public:
  explicit FloatingPopovers(QObject* parent = nullptr);

  // The one registry of the app, made on first use; main thread only.
  static Shared<FloatingPopovers>& shared();

  // The ids of the popovers open now.
  const std::set<std::string>& open() const { return open_; }
  bool anyOpen() const { return !open_.empty(); }

  // Adds or removes `id`; the set changes, and changed() is sent, only when it really
  // changes.
  void set(const std::string& id, bool open);

 signals:
  void changed();

 private:
  std::set<std::string> open_;
};

// Registers one owner's popover under `id` while the owner is on screen: it reports the
// open flag when the owner shows and whenever the flag changes, and withdraws the id when the
// owner hides or is destroyed. It lives as a child of the owner.
class FloatingPopoverTracker : public QObject {
  Q_OBJECT

 public:
  FloatingPopoverTracker(QWidget* owner, std::string id, bool isOpen,
                         FloatingPopovers* registry = nullptr);
  ~FloatingPopoverTracker() override;

  const std::string& id() const { return id_; }
  bool isOpen() const { return isOpen_; }
  void setOpen(bool isOpen);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ownerOnScreen() const;

  QWidget* owner_;
  std::string id_;
  bool isOpen_;
  QPointer<FloatingPopovers> registry_;
};

// The owner's tracker for `id`, made with the flag's first value. Keep it and call setOpen()
// when the popover opens or closes. Without a registry it reports to the shared one.
FloatingPopoverTracker* tracksFloatingPopover(QWidget* owner, const std::string& id, bool isOpen,
                                              FloatingPopovers* registry = nullptr);

}  // namespace ombrel
