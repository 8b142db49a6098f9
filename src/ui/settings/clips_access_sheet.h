// The sheet that explains screen recording for clips before the desktop is asked, or when the
// player must turn it on in the desktop's settings: five short points and two buttons.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace ombrel {

class ClipsAccessSheet : public QWidget {
 public:
  // Which explainer: "first", "denied" or "revoked".
  struct Point {
    std::string symbol;
    std::string text;
    bool operator==(const Point&) const = default;
  };
  static std::string title(const std::string& explainer);
  static std::string detail(const std::string& explainer);
  static std::vector<Point> points(const std::string& explainer, const std::string& shortcut);
  static std::string primaryTitle(const std::string& explainer);

  ClipsAccessSheet(const std::string& explainer, const std::string& shortcut,
                   std::function<void()> proceed, std::function<void()> cancel,
                   QWidget* parent = nullptr);
  static constexpr int sheetWidth = 480;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ombrel
