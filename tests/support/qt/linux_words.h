// What a Linux player must never read: the words that only name another desktop's things (its
// keys, its file manager, its graphics path, its machines), and every text a window shows.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/text_block.h"

namespace ombrel::testing {

// Words that only ever name another desktop's things. Matched as whole words, so "Metallic"
// or "Docked" pass.
inline constexpr std::string_view otherDesktopWords[] = {
    "Mac",       "Macs",         "macOS",    "Metal",   "Finder", "Dock", "Launchpad", "Rosetta",
    "Spotlight", "Disk Utility", "menu bar", "AirPlay", "Retina", "⌘",    "⌥",         "⌃"};

// Where one of those words names a real fact a Linux player meets.
inline constexpr std::string_view allowedPhrases[] = {
    // A store's own game.
    "Metal Gear",
    // Rules shared with players of other machines name the chips they hold for.
    "Apple M1",
    "Apple M2",
    "Apple M3",
    "Apple M4",
    // The help lists every topic of the issue catalogue, this one too, though Linux never
    // raises it.
    "Rosetta is needed",
    // The debug scenes' state dump names the model's own fields.
    "macOS: \"",
};

inline bool isWordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

inline bool symbolWord(std::string_view word) { return !isWordCharacter(word.front()); }

// The first of the words the text holds as a whole word outside an allowed phrase.
inline std::optional<std::string> otherDesktopWord(std::string text) {
  for (std::string_view phrase : allowedPhrases) {
    for (std::size_t at = text.find(phrase); at != text.npos; at = text.find(phrase, at))
      text.replace(at, phrase.size(), std::string(phrase.size(), ' '));
  }
  for (std::string_view word : otherDesktopWords) {
    for (std::size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      const bool starts = symbolWord(word) || at == 0 || !isWordCharacter(text[at - 1]);
      const bool ends = symbolWord(word) || end == text.size() || !isWordCharacter(text[end]);
      if (starts && ends) return std::string(word);
    }
  }
  return std::nullopt;
}

// Every text below the widget a player can read or a screen reader speaks.
inline std::vector<std::string> shownTexts(QWidget& top) {
  std::vector<std::string> texts;
  auto add = [&texts](const QString& text) {
    if (!text.isEmpty()) texts.push_back(text.toStdString());
  };
  // A view that paints its parts itself (couch mode's covers and cards) gives them to screen
  // readers as accessible children with no widget of their own; their children too.
  auto addPainted = [&add](QAccessibleInterface* face, auto& self, int depth) -> void {
    if (depth > 8) return;
    for (int i = 0; i < face->childCount(); ++i) {
      QAccessibleInterface* child = face->child(i);
      if (!child || child->object()) continue;
      add(child->text(QAccessible::Name));
      add(child->text(QAccessible::Description));
      add(child->text(QAccessible::Value));
      self(child, self, depth + 1);
    }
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
    if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget)) {
      add(face->text(QAccessible::Name));
      add(face->text(QAccessible::Description));
      add(face->text(QAccessible::Value));
      addPainted(face, addPainted, 0);
    }
  }
  return texts;
}

// Each text of the open windows (with their sheets, popovers and menus) that holds one of the
// words, as "word: text".
inline std::vector<std::string> otherDesktopTextsShown() {
  std::vector<std::string> found;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (const std::string& text : shownTexts(*top))
      if (const std::optional<std::string> word = otherDesktopWord(text))
        found.push_back(*word + ": " + text);
  }
  return found;
}

}  // namespace ombrel::testing
