// The second motion topic's views: any screen shown after the library's favourites were set,
// couch mode over the model's view state, and three popovers with their rows side by side.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo_scene.h"
#include "model/view/view_state.h"

class QShowEvent;

namespace ombrel {

class AppModel;
class CouchView;
class LibraryUIState;
class ViewStore;

namespace MotionTwo {

// The base fixtures' games the scenes use: the shelf's and couch mode's first favourite, couch
// mode's second favourite, and the game the shelf's page shows, which is no favourite.
inline constexpr const char* sekiroID = "diablo-iv";
inline constexpr const char* skyrimID = "hades";
inline constexpr const char* cs2ID = "hades";

// Makes its content (under its own parent, the demo root, then holds it), and each time it
// comes on screen makes the favourites of the shared collections exactly its own, with no
// collections.
class Favorites : public QWidget {
 public:
  Favorites(std::vector<std::string> favorites, std::function<QWidget*(QWidget*)> content,
            QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<std::string> favorites_;
  QWidget* content_ = nullptr;
};

// A home interface state over preferences of its own in memory, switched to couch mode.
std::unique_ptr<LibraryUIState> couchUI();

// Couch mode over the model's view state, with no gamepad and no controllers, TV displays or
// notice, on the demo clock. Moving the focus selects through the model, when there is one.
class Couch : public QWidget {
 public:
  Couch(std::shared_ptr<const ViewState> state, std::shared_ptr<AppModel> model,
        std::unique_ptr<LibraryUIState> ui, QWidget* parent = nullptr);
  ~Couch() override;
  CouchView* view() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<AppModel> model_;
  std::unique_ptr<LibraryUIState> ui_;
  std::unique_ptr<ViewStore> views_;
  CouchView* view_ = nullptr;
};

// A game's overflow popover (when the state holds the Sekiro stand-in), Steam's store panel
// and four popover rows at rest, hovered, focused and destructive, each titled, side by side.
class PopoverRows : public QWidget {
 public:
  PopoverRows(std::shared_ptr<AppModel> model, const ViewState& state, QWidget* parent = nullptr);
  ~PopoverRows() override;
  // The columns' titles, in order.
  std::vector<std::string> titles() const;

 private:
  std::unique_ptr<LibraryUIState> ui_;
  std::unique_ptr<ViewStore> views_;
  std::vector<std::string> titles_;
};

}  // namespace MotionTwo

}  // namespace ombrel
