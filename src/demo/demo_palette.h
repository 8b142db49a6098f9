// The palette topic's own view: the week-of-play sheet the command palette opens, by itself at
// the top of a ground of the sheet colour, over the base fixtures and the model's play time.
#pragma once

#include <QWidget>
#include <memory>

#include "demo/demo_scene.h"

namespace ombrel {

class AppModel;
class VoteModel;

namespace PaletteDemo {

// A vote model that asks for nothing and keeps nothing, holding two votes that came true:
// PEAK, then Lethal Company. Made anew on each call.
std::shared_ptr<VoteModel> cameTrueVote();
// The library window on its home with the came-true notes of a fresh cameTrueVote() over it,
// made on each render.
DemoRootKind cameTrueRoot();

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
