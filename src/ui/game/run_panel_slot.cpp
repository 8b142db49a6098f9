/*
 * Holds at most one card at the bottom of a fixed-width column and swaps it when the content or
 * the game changes. Tips are built here, while other content goes through the card maker, which
 * may be absent or return null. Visibility is worked out in one place, follow(), which runs after
 * each swap and whenever the popover registry reports a change.
 */
#include "ui/game/run_panel_slot.h"

#include <QVBoxLayout>

#include "ui/kit/floating_popovers.h"

namespace ombrel {

RunPanelSlot::RunPanelSlot(TipDismissal tips, CardMaker cards, FloatingPopovers* registry,
                           QWidget* parent)
    : QWidget(parent),
      tips_(std::move(tips)),
      cards_(std::move(cards)),
      registry_(registry ? registry : FloatingPopovers::shared().get().get()) {
  setObjectName("runPanelSlot");
  setFixedWidth(panelWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  connect(registry_, &FloatingPopovers::changed, this, [this] { follow(); });
  follow();
}

bool RunPanelSlot::stepsAside() const { return registry_ && registry_->anyOpen(); }

void RunPanelSlot::apply(const std::optional<RunPanelContent>& content,
                         const std::string& gameID) {
  // An equal update for the same game keeps the present card, so it is not rebuilt and does not
  // appear again.
  if (content == content_ && gameID == gameID_) return;
  content_ = content;
  gameID_ = gameID;
  if (card_) {
    card_->hide();
    // Deletion waits for the event loop, so a card whose own click led here outlives its handler.
    card_->deleteLater();
    card_ = nullptr;
  }
  if (content_) {
    if (const auto* tip = std::get_if<RunPanelContent::Tip>(&content_->value)) {
      card_ = new TipCard(tip->tip, tips_, PageCardSurface::glass, nullptr, this);
    } else if (cards_) {
      card_ = cards_(*content_, this);
    }
  }
  if (card_) {
    static_cast<QVBoxLayout*>(layout())->addWidget(card_, 0, Qt::AlignLeft | Qt::AlignBottom);
    if (auto* tip = dynamic_cast<TipCard*>(card_); tip && tip->card()) tip->card()->appear();
  }
  follow();
  updateGeometry();
}

void RunPanelSlot::follow() {
  // Stepping aside leaves nothing to click or read behind the popover.
  setVisible(card_ && !stepsAside());
}

QSize RunPanelSlot::sizeHint() const {
  if (!card_) return {panelWidth, 0};
  return {panelWidth, card_->heightForWidth(panelWidth) > 0 ? card_->heightForWidth(panelWidth)
                                                            : card_->sizeHint().height()};
}

}  // namespace ombrel
