// The one-line report of a recorded tuning session on its game's page: whether its folder was
// written, a button that shows the folder, what the folder is for, and a close button. It
// comes and goes with a fade.
#pragma once

#include <QWidget>
#include <functional>

#include "model/tuning_sessions.h"

namespace ombrel {

class PageCardCloseButton;
class PresenceFade;
class QuietButton;
class TextBlock;

class TuningSessionLine : public QWidget {
 public:
  struct Calls {
    std::function<void(const std::string& gameID)> showSession;
    std::function<void()> dismiss;
  };

  TuningSessionLine(const TuningSaved& saved, Calls calls, QWidget* parent = nullptr);

  const TuningSaved& saved() const { return saved_; }
  TextBlock* status() const { return status_; }
  // Present only with a folder.
  QuietButton* showButton() const { return show_; }
  TextBlock* hint() const { return hint_; }
  PageCardCloseButton* closeButton() const { return close_; }
  // "checkmark" or "exclamationmark.triangle".
  const char* symbol() const;

  // Fades the line in where it stands: a notice that came while its page is on screen.
  void enter();
  // Fades the line out, then hides it and calls `gone`.
  void leave(std::function<void()> gone);
  PresenceFade& presence() const { return *presence_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_ = nullptr;
  PresenceFade* presence_ = nullptr;
  TuningSaved saved_;
  TextBlock* status_ = nullptr;
  QuietButton* show_ = nullptr;
  TextBlock* hint_ = nullptr;
  PageCardCloseButton* close_ = nullptr;
};

}  // namespace ombrel
