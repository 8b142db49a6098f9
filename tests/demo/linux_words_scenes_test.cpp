// A Linux player reads Linux facts: no scene of the catalogue shows a word that names another
// desktop's things (its keys, its file manager, its graphics path, its machines).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compat/player_reports.h"
#include "demo/demo_scenes.h"
#include "library/library_collections.h"
#include "scene_pictures.h"
#include "support/data_root.h"
#include "ui/kit/text_block.h"

namespace ombrel {
namespace {

// Words that only ever name another desktop's things. Matched as whole words, so "Metallic"
// or "Docked" pass.
constexpr std::string_view otherDesktopWords[] = {
    "Mac",       "Macs",         "macOS",    "Metal",   "Finder", "Dock", "Launchpad", "Rosetta",
    "Spotlight", "Disk Utility", "menu bar", "AirPlay", "Retina", "⌘",    "⌥",         "⌃"};

// Where one of those words names a real fact a Linux player meets.
constexpr std::string_view allowed[] = {
    // A store's own game.
    "Metal Gear",
    // Rules shared with players of other machines name the chips they hold for.
    "Apple M1",
    "Apple M2",
    "Apple M3",
    "Apple M4",
};

bool isWordCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool symbolWord(std::string_view word) { return !isWordCharacter(word.front()); }

// The first of the words the text holds as a whole word outside an allowed phrase.
std::optional<std::string> otherDesktopWord(std::string text) {
  for (std::string_view phrase : allowed) {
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
std::vector<std::string> shownTexts(QWidget& top) {
  std::vector<std::string> texts;
  auto add = [&texts](const QString& text) {
    if (!text.isEmpty()) texts.push_back(text.toStdString());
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
    }
  }
  return texts;
}

struct SharedBoardReset {
  ~SharedBoardReset() {
    PlayerReportBoard::sharedHolder().set(nullptr);
    LibraryCollections::sharedHolder().set(nullptr);
  }
};

TEST(LinuxWords, TheCheckFindsWholeWordsOnly) {
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases{
      {"Save a clip with Ctrl+Alt+S.", std::nullopt},
      {"Save a clip with ⌃⌥S.", "⌥"},
      {"See how games run on Macs like yours.", "Macs"},
      {"Docked and Metallic", std::nullopt},
      {"Open it in the Finder.", "Finder"},
      {"Games open on the display with the menu bar.", "menu bar"},
      {"Apple M3 Pro players report it runs.", std::nullopt},
      {"Metal Gear Solid", std::nullopt},
      {"DirectX 11 → Metal", "Metal"},
  };
  for (const Case& c : cases) EXPECT_EQ(otherDesktopWord(c.text), c.found) << c.text;
}

TEST(LinuxWords, NoSceneShowsAnotherDesktopsWords) {
  const testing::TempDataRoot data;
  const SharedBoardReset reset;
  std::set<std::string> reported;
  for (const DemoScene& scene : DemoScenes::all()) {
    testing::ModelScene shown(scene.id);
    // The window and whatever it has open over it (sheets, popovers, menus).
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      for (const std::string& text : shownTexts(*top)) {
        const std::optional<std::string> word = otherDesktopWord(text);
        if (word && reported.insert(text).second)
          ADD_FAILURE() << scene.id << " shows \"" << *word << "\" in: " << text;
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
