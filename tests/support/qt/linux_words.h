// What a Linux player must never read, looked for in every text a window shows: its widgets'
// texts, its menus' items, the texts its self-drawn parts paint, and its message boxes.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointer>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/other_desktop_words.h"
#include "ui/kit/text_block.h"

namespace ombrel::testing {

// Records what is painted on it as text, and draws nothing: the texts a self-drawn part (a
// card, a badge, a tile) paints from the strings it is given, which no widget property holds.
class PaintedTextRecorder final : public QPaintDevice {
 public:
  explicit PaintedTextRecorder(QSize size) : size_(size.expandedTo(QSize(1, 1))) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<std::string>& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return 0xffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    // Every feature, so the painter hands text over as text rather than as outlines.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      if (!item.text().isEmpty()) texts.push_back(item.text().toStdString());
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<std::string> texts;
  };

  QSize size_;
  mutable Engine engine_;
};

// The texts the widget and its visible children paint.
inline std::vector<std::string> paintedTexts(QWidget& widget) {
  PaintedTextRecorder recorder(widget.size());
  widget.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
  return recorder.texts();
}

// The texts of the action and, for a menu, of its items: the menu is told it is about to show
// first, as the menus that word their items for the moment (the Game menu) do then.
inline void addActionTexts(QAction& action, std::vector<std::string>& texts, int depth = 0) {
  for (const QString& text : {action.text(), action.toolTip(), action.statusTip(),
                              action.whatsThis()})
    if (!text.isEmpty() && !action.isSeparator()) texts.push_back(text.toStdString());
  QMenu* menu = action.menu();
  if (!menu || depth > 4) return;
  emit menu->aboutToShow();
  for (QAction* item : menu->actions())
    if (item->isVisible()) addActionTexts(*item, texts, depth + 1);
}

// Every text below the widget a player can read or a screen reader speaks: the widgets' own
// texts, their actions (a menu bar's menus, a menu's items), their accessible parts and what
// they paint.
inline std::vector<std::string> shownTexts(QWidget& top) {
  std::vector<std::string> texts;
  auto add = [&texts](const QString& text) {
    if (!text.isEmpty()) texts.push_back(text.toStdString());
  };
  // A view that paints its parts itself (couch mode's covers and cards) gives them to screen
  // readers as accessible children with no widget of their own; their children too.
  auto addAccessible = [&add](QAccessibleInterface* face, auto& self, int depth) -> void {
    add(face->text(QAccessible::Name));
    add(face->text(QAccessible::Description));
    add(face->text(QAccessible::Value));
    if (depth > 8) return;
    for (int i = 0; i < face->childCount(); ++i)
      if (QAccessibleInterface* child = face->child(i);
          child && !qobject_cast<QWidget*>(child->object()))
        self(child, self, depth + 1);
  };
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* widget : widgets) {
    add(widget->windowTitle());
    add(widget->toolTip());
    add(widget->accessibleName());
    add(widget->accessibleDescription());
    if (auto* label = dynamic_cast<QLabel*>(widget)) add(label->text());
    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) add(button->text());
    if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
      add(line->text());
      add(line->placeholderText());
    }
    if (auto* edit = dynamic_cast<QTextEdit*>(widget)) add(edit->toPlainText());
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) add(edit->toPlainText());
    if (auto* box = dynamic_cast<QComboBox*>(widget))
      for (int i = 0; i < box->count(); ++i) add(box->itemText(i));
    if (auto* block = dynamic_cast<TextBlock*>(widget)) add(QString::fromStdString(block->text()));
    for (QAction* action : widget->actions())
      if (action->isVisible()) addActionTexts(*action, texts);
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
      addAccessible(face, addAccessible, 0);
    }
  }
  if (top.isVisible())
    for (std::string& text : paintedTexts(top)) texts.push_back(std::move(text));
  return texts;
}

// What a text shows that a Linux player must not read: a word of another desktop or a fact of
// another system, as "word: text".
inline std::optional<std::string> otherDesktopFinding(const std::string& text) {
  if (const std::optional<std::string> word = otherDesktopWord(text)) return *word + ": " + text;
  if (const std::optional<std::string> fact = otherSystemFact(text)) return *fact + ": " + text;
  return std::nullopt;
}

// Each text of the open windows (with their sheets, popovers and menus) that holds one of the
// words or facts, as "word: text", each once.
inline std::vector<std::string> otherDesktopTextsShown() {
  std::vector<std::string> found;
  std::set<std::string> seen;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (const std::string& text : shownTexts(*top))
      if (std::optional<std::string> finding = otherDesktopFinding(text))
        if (seen.insert(*finding).second) found.push_back(std::move(*finding));
  }
  return found;
}

// The texts of every context menu below the widget: each visible widget is asked for its menu
// as the menu key asks, and whatever menu opens is read and closed, also one that runs a loop
// of its own.
inline std::vector<std::string> contextMenuTexts(QWidget& top) {
  std::vector<std::string> texts;
  QList<QPointer<QWidget>> widgets;
  widgets.append(&top);
  for (QWidget* child : top.findChildren<QWidget*>()) widgets.append(child);
  for (const QPointer<QWidget>& widget : widgets) {
    if (!widget || !widget->isVisible() || widget->contextMenuPolicy() != Qt::DefaultContextMenu)
      continue;
    bool read = false;
    QTimer::singleShot(0, [&texts, &read] {
      for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        for (std::string& text : shownTexts(*popup)) texts.push_back(std::move(text));
        popup->close();
      }
      read = true;
    });
    const QPoint middle = widget->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, widget->mapToGlobal(middle));
    QCoreApplication::sendEvent(widget, &event);
    while (!read) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return texts;
}

// Reads each message box as it shows and closes it unanswered, while it lives: the questions
// and notices the app puts up run a loop of their own until answered.
class MessageBoxReader final : public QObject {
 public:
  MessageBoxReader() { qApp->installEventFilter(this); }
  ~MessageBoxReader() override { qApp->removeEventFilter(this); }
  // Each box read, its texts.
  const std::vector<std::vector<std::string>>& boxes() const { return boxes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        QPointer<QMessageBox> shown = box;
        QTimer::singleShot(0, this, [this, shown] {
          if (!shown) return;
          std::vector<std::string> texts = shownTexts(*shown);
          texts.push_back(shown->text().toStdString());
          texts.push_back(shown->informativeText().toStdString());
          boxes_.push_back(std::move(texts));
          shown->reject();
        });
      }
    return false;
  }

 private:
  std::vector<std::vector<std::string>> boxes_;
};

}  // namespace ombrel::testing
