// The palette topic's own view: the week-of-play sheet the command palette opens, by itself at
// the top of a ground of the sheet colour, over the base fixtures and the model's play time.
#pragma once

#include <QWidget>
#include <memory>

namespace ombrel {

class AppModel;

namespace PaletteDemo {

class WeekSheetRoot : public QWidget {
 public:
  explicit WeekSheetRoot(std::shared_ptr<AppModel> model, QWidget* parent = nullptr);
  ~WeekSheetRoot() override;

  QWidget* sheet() const { return sheet_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  QWidget* sheet_ = nullptr;
};

}  // namespace PaletteDemo

}  // namespace ombrel
