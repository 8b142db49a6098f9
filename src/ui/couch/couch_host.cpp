/*
 * Keeps a couch view in being for as long as the interface state says couch mode is on. The
 * constructor and the state observer both lead to follow, which compares the mode with view_ and
 * builds or drops the view. While a view exists, changes of the panel, the sheet and the view
 * store are passed on to it or its controller. Its state closure reads the store when called, so
 * the view sees the current state.
 */
#include "ui/couch/couch_host.h"

#include <QPointer>
#include <QTimer>

#include "core/localizer.h"
#include "library/library_collections.h"
#include "model/app_model.h"
#include "model/help_catalog.h"
#include "platform/display_settings.h"
#include "ui/kit/help_buttons.h"
#include "ui/view_store.h"

namespace ombrel {

CouchHost::CouchHost(LibraryContext& context, Complete complete, QWidget* parent)
    : QWidget(parent), context_(context), complete_(std::move(complete)) {
  setObjectName("couchHost");
  setFocusPolicy(Qt::StrongFocus);
  watch_ = context_.ui->changes().observe([this](LibraryUIState::Field field) {
    if (field == LibraryUIState::Field::couchMode) follow();
    // The controller hears of the panel before the repaint is asked for, as it may close a
    // settings panel that has no rows.
    if (field == LibraryUIState::Field::couchPanel && view_) view_->controller().panelChanged();
    if (field == LibraryUIState::Field::couchPanel || field == LibraryUIState::Field::shownSheet) {
      if (view_) view_->update();
    }
  });
  connect(context_.views, &ViewStore::changed, this, [this] {
    if (view_) view_->controller().stateChanged();
  });
  // Couch mode may already be on when the host is made, and no change notice would come for that.
  follow();
}

CouchHost::~CouchHost() = default;

void CouchHost::follow() {
  if (context_.ui->couchMode() && !view_) {
    CouchView::Inputs inputs;
    inputs.ui = context_.ui;
    ViewStore* views = context_.views;
    inputs.state = [views]() -> const ViewState& { return views->view(); };
    inputs.favorites = [] { return LibraryCollections::shared()->favoriteIDs(); };
    if (std::shared_ptr<AppModel> model = context_.model) {
      // The help line names the topic as Help titles it.
      inputs.helpTitle = [weak = std::weak_ptr<AppModel>(model)](
                             const std::string& topic) -> std::optional<std::string> {
        // Holding the model weakly keeps this closure from prolonging its life; once it is gone
        // there is no title.
        std::shared_ptr<AppModel> held = weak.lock();
        if (!held) return std::nullopt;
        std::optional<HelpTopic> found = HelpCatalogs::of(*held).topic(topic);
        return found ? std::optional(found->title) : std::nullopt;
      };
    }
    if (std::shared_ptr<AppModel> model = context_.model; model && !model->isDemo) {
      inputs.openHelp = [show = showHelpThrough(*model)](const std::string& topic) {
        show(topic, std::nullopt);
      };
      // self turns null when the host is destroyed, and view_ is null once couch mode ends; either
      // way no notice is shown.
      QPointer<CouchHost> self(this);
      inputs.openDisplays = [self] {
        if (DisplaySettings::open() || !self || !self->view_) return;
        // No known settings program here: say where to look instead.
        self->view_->controller().showNotice(localized(
            "Open your desktop’s display settings to arrange, mirror or choose the main display."));
      };
    }
    // Runs after the fields above are set and before the inputs are moved away, so it can add to
    // them or replace them.
    if (complete_) complete_(inputs);
    view_ = new CouchView(std::move(inputs), this);
    view_->setGeometry(rect());
    // Whoever gives the host the focus gives the keys to the view, which acts on them.
    setFocusProxy(view_);
    view_->show();
    view_->setFocus(Qt::OtherFocusReason);
  } else if (!context_.ui->couchMode() && view_) {
    // Gone after the input that ended couch mode has been handled.
    CouchView* leaving = std::exchange(view_, nullptr);
    setFocusProxy(nullptr);
    leaving->hide();
    leaving->deleteLater();
  }
}

void CouchHost::resizeEvent(QResizeEvent*) {
  if (view_) view_->setGeometry(rect());
}

}  // namespace ombrel
