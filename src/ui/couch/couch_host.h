// Where couch mode lives in the library window: a fresh couch view each time couch mode is
// entered, made from the window's view store and interface state, dropped when it ends.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/couch/couch_view.h"
#include "ui/library/change_notice.h"
#include "ui/library/library_context.h"
#include "ui/library/library_ui_state.h"

namespace ombrel {

class CouchHost : public QWidget {
 public:
  // Fills what the window itself can't give: the model facade, the controller test.
  using Complete = std::function<void(CouchView::Inputs&)>;

  CouchHost(LibraryContext& context, Complete complete, QWidget* parent = nullptr);
  ~CouchHost() override;

  CouchView* view() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void follow();

  LibraryContext& context_;
  Complete complete_;
  CouchView* view_ = nullptr;
  ChangeNotice<LibraryUIState::Field>::Handle watch_;
};

}  // namespace ombrel
