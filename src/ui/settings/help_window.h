// The offline Help window: the catalogue's topics in their groups on the left, searched as
// the player types, and the open topic (or the start page) on the right. Topic texts are
// drawn by the inline Markdown renderer; their links open a settings row or an https page.
// Main thread only.
#pragma once

#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/help_catalog.h"
#include "ui/kit/kit_button.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace ombrel {

class TextBlock;

// A read-only run of topic text that is as tall as its text at its width.
class HelpText final : public QTextBrowser {
 public:
  HelpText(const std::string& markdown, double fontSize, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// One row of the Help window's topic list: the title, wrapping onto further lines, and in
// search results the topic's group under it.
class HelpTopicRow final : public KitButton {
 public:
  HelpTopicRow(const std::string& title, const std::optional<std::string>& detail,
               QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool selected() const { return selected_; }
  TextBlock* titleText() const { return title_; }
  // The group line; null when the row has none.
  TextBlock* detailText() const { return detail_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void restyle();

  TextBlock* title_ = nullptr;
  TextBlock* detail_ = nullptr;
  bool selected_ = false;
};

// The search capsule at the top of the Help window's sidebar: a glyph, the text and, while
// there is text, a button that clears it. Its border brightens while it has the keys.
class HelpSearchField final : public QWidget {
 public:
  static constexpr int fieldHeight = 30;

  explicit HelpSearchField(QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QAbstractButton* clearButton() const { return clear_; }
  // The border's colour now: brighter with the keys.
  QColor borderColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The text's colours on the capsule, for the contrast in force.
  void colourText();

  QLineEdit* edit_ = nullptr;
  QAbstractButton* clear_ = nullptr;
};

class HelpWindow final : public QWidget {
 public:
  struct Inputs {
    HelpCatalog catalog;
    // Carries out a topic's action (a recovery, a settings link, the diagnostics export).
    std::function<void(const HelpAction&)> perform;
    // Opens an https page.
    std::function<void(const std::string& url)> openURL;
  };

  explicit HelpWindow(Inputs inputs, QWidget* parent = nullptr);
  ~HelpWindow() override;

  // Opens the topic, or the start page with the query searched.
  void open(const std::optional<std::string>& topic, const std::optional<std::string>& query);
  // False for an id the catalogue has no topic for; the shown page stays.
  bool openTopic(const std::string& id);
  void search(const std::string& query);
  // Opens the first result of the search; false without one.
  bool openFirstResult();
  // What a link in a topic does: a settings row or an https page; false for any other.
  bool handleLink(const std::string& address);

  const std::optional<std::string>& topicID() const { return topicID_; }
  // The ids the list shows, in order.
  const std::vector<std::string>& listedTopics() const { return listed_; }
  // "3 topics", "1 topic", or the no-result sentence; empty while not searching.
  std::string resultLine() const;
  QLineEdit* searchField() const { return search_->edit(); }
  HelpSearchField* searchCapsule() const { return search_; }
  // The list's rows, in order.
  std::vector<HelpTopicRow*> rows() const;
  const HelpCatalog& catalog() const { return in_.catalog; }
  // Shows another catalogue (the stores offered or the selected game changed); a topic that
  // is no longer in it closes.
  void setCatalog(HelpCatalog catalog);

  // The section headings of a topic, as its page shows them.
  static std::vector<std::pair<std::string, std::string>> sections(const HelpTopic& topic);
  // The summary above the sections: none when it is empty or only repeats the first section.
  static std::optional<std::string> lead(const HelpTopic& topic);
  // The product site's host, or "the website" without one.
  static std::string siteName();
  // A Help window is on screen; the web help stands in while none is.
  static bool isShowing();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildList();
  void buildPage();
  void scrollToOpenTopic();

  Inputs in_;
  std::optional<std::string> topicID_;
  std::string query_;
  std::vector<std::string> listed_;
  HelpSearchField* search_ = nullptr;
  QLabel* heading_ = nullptr;
  QScrollArea* list_ = nullptr;
  QScrollArea* page_ = nullptr;
  // This window counts among those on screen.
  bool counted_ = false;
};

}  // namespace ombrel
