// One quiet line under a game's buttons: how the game starts and how long it was played,
// the first in the secondary text colour and the second in the tertiary one, two em spaces
// apart. Painted, so nothing in the texts is read as markup.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "base/brand.h"

namespace ombrel {

class FactsLine : public QWidget {
 public:
  struct Run {
    std::string text;
    BrandColor color;
    bool operator==(const Run&) const = default;
  };
  // The hint, the separator when both are there, and the played text; none when both are
  // absent.
  static std::vector<Run> runs(const std::optional<std::string>& hint,
                               const std::optional<std::string>& played, bool highContrast);

  explicit FactsLine(QWidget* parent = nullptr);

  void setTexts(std::optional<std::string> hint, std::optional<std::string> played);
  // The whole line as read aloud and as tests see it.
  std::string text() const;
  // The lines the text takes at this width, as drawn.
  std::vector<std::string> lines(int width) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The text as laid out, with the spaces that must not break made non-breaking.
  QString drawnText() const;

  std::optional<std::string> hint_;
  std::optional<std::string> played_;
};

}  // namespace ombrel
