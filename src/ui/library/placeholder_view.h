// The stand-in for a part of the library window whose own view comes later: a quiet frame
// that names the part, so the window's layout can be seen and checked around it.
#pragma once

#include <QWidget>
#include <string>

namespace ombrel {

class PlaceholderView : public QWidget {
 public:
  // `size` is what the part asks for; an invalid size leaves it to the layout.
  explicit PlaceholderView(std::string name, QWidget* parent = nullptr, QSize size = {});

  const std::string& name() const { return name_; }
  void setName(std::string name);
  // A second line under the name.
  const std::string& detail() const { return detail_; }
  void setDetail(std::string detail);

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  std::string detail_;
  QSize size_;
};

}  // namespace ombrel
