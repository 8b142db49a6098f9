// The sheet that lists every server the app itself talks to, group by group, with what it
// asks of each; opened from the About pane. Main thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/app_connections.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class ConnectionsSheet : public QWidget {
 public:
  // `startAtEnd` opens it scrolled to its end. Without groups: the app's own list.
  explicit ConnectionsSheet(bool startAtEnd, QWidget* parent = nullptr,
                            std::optional<std::vector<AppConnectionGroup>> groups = std::nullopt);

  static std::string title();
  // Shows a Done button that runs this; Escape runs it too.
  void setDismiss(std::function<void()> dismiss);
  QScrollArea* scroll() const { return scroll_; }
  QSize sizeHint() const override { return {540, 600}; }
  const std::vector<AppConnectionGroup>& groups() const { return groups_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<AppConnectionGroup> groups_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* done_ = nullptr;
  std::function<void()> dismiss_;
  // Held at the end while the content settles, until the player scrolls.
  bool atEnd_ = false;
};

}  // namespace ombrel
