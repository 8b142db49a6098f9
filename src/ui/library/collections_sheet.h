// The collections sheet: where the player makes, renames and removes collections, and puts
// one game into collections and the favourites. Every change goes straight to the
// collections store, which saves collections.json, so closing the sheet loses nothing. The
// window's host shows it whenever the window's state holds a collection pick. Main thread
// only.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/kit_button.h"
#include "ui/library/change_notice.h"
#include "ui/library/collections_sheet_state.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class QuietButton;
class SheetDoneButton;
class SheetHeader;
class TextBlock;
struct ViewState;

// A text link of the sheet's rows: warm grey, cream and underlined while hovered; rose when
// it destroys something.
class RowLink : public KitButton {
  Q_OBJECT

 public:
  RowLink(const QString& title, bool destructive, QWidget* parent = nullptr);
  bool destructive() const { return destructive_; }
  QColor textColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  KitShape focusShape() const override;
  bool showsPress() const override { return !destructive_; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  bool destructive_;
};

// A checkbox with its label, and a gold star after the favourites' label.
class CollectionCheck : public KitButton {
  Q_OBJECT

 public:
  CollectionCheck(const QString& title, bool star, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  KitShape focusShape() const override;
  bool showsPress() const override { return false; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  bool star_;
};

// The sheet's text field: plain text on a faint rounded ground whose border brightens while
// the field has the focus.
class CollectionNameField : public QWidget {
 public:
  CollectionNameField(const QString& title, std::function<void(bool)> focused,
                      QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  bool focused() const { return edit_->hasFocus(); }
  double borderOpacity() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* edit_;
};

class CollectionsSheet : public QWidget {
 public:
  // `dismiss` closes the sheet.
  CollectionsSheet(CollectionsSheetState::Inputs inputs, std::function<void()> dismiss,
                   QWidget* parent = nullptr);
  ~CollectionsSheet() override;

  CollectionsSheetState& state() { return state_; }
  const CollectionsSheetState& state() const { return state_; }
  // The games the counts count; the library changed.
  void setLibrary(std::set<std::string> library);

  SheetHeader* header() const { return header_; }
  CollectionNameField* newNameField() const { return newName_; }
  QuietButton* createButton() const { return create_; }
  SheetDoneButton* doneButton() const { return done_; }
  // Inside the list's scroller while it scrolls; null otherwise.
  QScrollArea* scroller() const;
  // The list's widgets by role, for the rows as they are shown now.
  QWidget* row(const std::string& collectionID) const;
  CollectionCheck* favoritesCheck() const { return favorites_; }
  CollectionCheck* check(const std::string& collectionID) const;
  RowLink* link(const std::string& collectionID, const QString& title) const;
  CollectionNameField* renameField() const { return renameField_; }
  QWidget* saveButton() const { return save_; }
  TextBlock* renameProblem() const { return problem_; }
  TextBlock* emptyNote() const { return emptyNote_; }
  // The texts of the list, top to bottom.
  std::vector<std::string> listTexts() const;

  // Runs what Return and Escape run.
  void pressReturn();
  void stepBack();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void changed();
  void rebuildList();
  void refreshButtons();
  void takeFocus();
  QWidget* plainRow(const LibraryCollection& collection);
  QWidget* renameRow(const LibraryCollection& collection);
  QWidget* removeRow(const LibraryCollection& collection);
  QWidget* favoritesRow();

  CollectionsSheetState state_;
  std::function<void()> dismiss_;
  std::shared_ptr<bool> alive_;
  // The old rows are being hidden: the focus Qt moves out of them is not the player's.
  bool listGoing_ = false;
  SheetHeader* header_;
  QWidget* listHolder_;
  QVBoxLayout* listHolderLayout_;
  QScrollArea* scroller_ = nullptr;
  QWidget* list_ = nullptr;
  CollectionNameField* newName_;
  QuietButton* create_;
  SheetDoneButton* done_;
  CollectionCheck* favorites_ = nullptr;
  CollectionNameField* renameField_ = nullptr;
  QWidget* save_ = nullptr;
  TextBlock* problem_ = nullptr;
  TextBlock* emptyNote_ = nullptr;
  std::string listSignature_;
};

// The window's presenter of the collections sheet: a layer over the whole window that dims
// it and holds the sheet in its middle while the window's state holds a pick. The sheet going
// away, by Done, Escape or anything else, clears the pick.
class CollectionsSheetHost : public QWidget {
 public:
  CollectionsSheetHost(LibraryContext& context, QWidget* parent);

  CollectionsSheet* sheet() const { return sheet_; }
  // Shows the sheet for the window's pick, or hides the layer without one.
  void present();
  void placeSheet();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LibraryContext& context_;
  CollectionsSheet* sheet_ = nullptr;
  std::optional<CollectionPick> shown_;
  ChangeNotice<LibraryUIState::Field>::Handle following_;
};

}  // namespace ombrel
