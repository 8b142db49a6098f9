/*
 * Builds the widgets the settings tabs are filled with and connects them to the editor. A row is
 * laid out once from its options and the editor's snapshot and is not updated afterwards; a new
 * value shows up when the sheet builds new rows. Controls send what the user does through closures
 * that hold their own copy of the editor, so they don't depend on the reference they were built
 * from. The text field is the one piece with state of its own: it remembers the last committed
 * text and compares each draft with it.
 */
#include "ui/settings/game_settings_rows.h"

#include <QCheckBox>
#include <QPalette>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "base/brand.h"
#include "core/localizer.h"
#include "ui/kit/changed_tag.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/scope_tag.h"
#include "ui/kit/sheet_chrome.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/setting_words.h"

namespace ombrel {
namespace {

TextBlock* line(const std::string& text, FontToken font, BrandColor color, QWidget* parent) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return new TextBlock(text, style, parent);
}

// The pairs' own tag names no setting and offers no reset: their lines are edited one by one.
bool resettable(GameSettingKey key) {
  return key != GameSettingKey::arguments && key != GameSettingKey::environment &&
         key != GameSettingKey::dxmt;
}

}  // namespace

// The order of the blocks below is their order on screen: title line, explanation, warning,
// status, scope. A row without a key gets no changed tag, no scope, no read-only check and no
// mark.
GameSettingRow::GameSettingRow(const std::string& title, Options options,
                               const GameSettingsEditor& editor, QWidget* control,
                               QWidget* parent)
    : QWidget(parent),
      title_(title),
      key_(options.key),
      control_(control),
      marked_(options.marked && options.key) {
  setObjectName(QString::fromStdString("settingRow:" + title));
  setAccessibleName(QString::fromStdString(title));
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(int(Space::xs));
  titleLine->addWidget(
      line(title, FontToken{13, FontWeight::medium, FontDesign::standard}, Brand::creamColor, this));
  // The help mark needs both the topic and something to open it; either alone shows nothing.
  if (options.helpTopic && options.showHelp)
    titleLine->addWidget(new HelpTopicButton(*options.helpTopic, title, options.showHelp,
                                             HelpMarkButton::Look::mark(), {}, this));
  if (options.experimental) titleLine->addWidget(new ExperimentalTag(TextStep::caption, this));
  if (key_ && editor.snapshot.isChanged(*key_)) {
    if (resettable(*key_)) {
      const GameSettingKey key = *key_;
      // The tag keeps a copy of the editor, since the one passed in may be gone by the time the
      // tag is clicked.
      titleLine->addWidget(new ChangedTag(title, [editor, key] { editor.reset(key); }, this));
    } else {
      titleLine->addWidget(new ChangedTag(std::nullopt, {}, this));
    }
  }
  titleLine->addStretch(1);
  text->addLayout(titleLine);
  if (options.explanation && !options.explanation->empty()) {
    text->addWidget(line(*options.explanation,
                         FontToken{12, FontWeight::regular, FontDesign::standard},
                         Brand::stoneColor, this));
  }
  if (options.warning) {
    auto* warning = line("⚠ " + *options.warning,
                         FontToken{12, FontWeight::regular, FontDesign::standard}, Color::foil,
                         this);
    // The sign in front is for the eye; the accessible name carries the word Warning instead.
    warning->setAccessibleName(QString::fromStdString(localized("Warning: %@", "", {*options.warning})));
    text->addWidget(warning);
  }
  if (options.status) {
    text->addWidget(line(*options.status, FontToken{12, FontWeight::regular, FontDesign::standard},
                         Color::ash, this));
  }
  if (key_ && ScopeTag::text(editor.snapshot.scope(*key_))) {
    text->addWidget(new ScopeTag(editor.snapshot.scope(*key_), this));
  }
  QBoxLayout* layout = nullptr;
  if (options.stacked) {
    layout = new QVBoxLayout(this);
    layout->setSpacing(int(Space::s));
    layout->addLayout(text);
    if (control_) layout->addWidget(control_, 0, Qt::AlignLeft);
  } else {
    layout = new QHBoxLayout(this);
    layout->setSpacing(int(Space::m));
    layout->addLayout(text, 1);
    layout->addSpacing(int(Space::s));
    if (control_) layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (control_) control_->setParent(this);
  // Room at the leading edge for the mark of the setting the sheet opened on.
  layout->setContentsMargins(10, 3, 0, 3);
  // Disabling the row disables its children too, so the control and the reset tag of a read-only
  // setting both stop reacting.
  if (key_ && editor.readOnly(*key_)) setEnabled(false);
}

void GameSettingRow::paintEvent(QPaintEvent*) {
  if (!marked_) return;
  QPainter painter(this);
  // A pale wash covers the row and a solid strip 3 pixels wide runs down its left edge. The
  // content starts at 10, which leaves 7 pixels between the strip and the text.
  painter.fillRect(rect(), qColor(Brand::garnetColor, 0.16));
  painter.fillRect(QRect(0, 0, 3, height()), qColor(Brand::garnetLitColor));
}

QCheckBox* settingSwitch(const std::string& title, bool on, std::function<void(bool)> changed,
                         QWidget* parent) {
  auto* box = new QCheckBox(parent);
  box->setAccessibleName(QString::fromStdString(title));
  // Set before the signal is connected, so showing the stored state is not reported as a change.
  box->setChecked(on);
  // The style draws an empty box's edge a shade darker than the window colour and fills it
  // with the base colour; on the dark sheet both nearly vanish, so the box gets its own.
  QPalette colours = box->palette();
  // The disabled group is left alone, so a switch in a disabled row keeps the style's own disabled
  // look.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Window, qColor(Brand::stoneColor));
    colours.setColor(group, QPalette::Base, qColor(Brand::raisedColor).lighter(150));
  }
  box->setPalette(colours);
  QObject::connect(box, &QCheckBox::toggled, box, [changed](bool state) {
    if (changed) changed(state);
  });
  return box;
}

GameSettingRow* switchRow(const std::string& title, GameSettingKey key,
                          const GameSettingsEditor& editor, GameSettingRow::Options options,
                          QWidget* parent) {
  // Set here, whatever the caller's options held, so that the row's tags and read-only state
  // belong to the setting the switch writes.
  options.key = key;
  const std::string spoken =
      options.experimental ? localized("%@ (experimental)", "", {title}) : title;
  QCheckBox* box = settingSwitch(spoken, editor.boolean(key), [editor, key](bool state) {
    editor.write(key, GameSettingValue::boolean(state));
  });
  return new GameSettingRow(title, options, editor, box, parent);
}

GameSettingsTextField::GameSettingsTextField(const std::string& title, const std::string& value,
                                             std::optional<std::string> prompt, bool allowsEmpty,
                                             std::function<void(const std::string&)> commit,
                                             QWidget* parent)
    : QLineEdit(QString::fromStdString(value), parent),
      value_(value),
      allowsEmpty_(allowsEmpty),
      commit_(std::move(commit)) {
  setAccessibleName(QString::fromStdString(title));
  if (prompt) setPlaceholderText(QString::fromStdString(*prompt));
  setFixedWidth(defaultWidth);
}

void GameSettingsTextField::commitDraft() {
  const std::string draft = text().toStdString();
  // Return, loss of focus and hiding can follow one another for the same edit. value_ takes the
  // committed text before commit_ runs, so the later calls find no difference and the change is
  // reported once.
  if (draft == value_) return;
  std::optional<std::string> committed =
      GameSettingChoices::committedText(draft, value_, allowsEmpty_);
  // A refused draft is replaced by the last committed text and nothing is reported.
  if (!committed) {
    setText(QString::fromStdString(value_));
    return;
  }
  value_ = *committed;
  setText(QString::fromStdString(value_));
  if (commit_) commit_(*committed);
}

void GameSettingsTextField::keyPressEvent(QKeyEvent* event) {
  // Return commits here and goes no further, so it does not close the sheet.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    commitDraft();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void GameSettingsTextField::focusOutEvent(QFocusEvent* event) {
  commitDraft();
  QLineEdit::focusOutEvent(event);
}

void GameSettingsTextField::hideEvent(QHideEvent* event) {
  // A field can be hidden with a draft in it; committing first keeps the edit.
  commitDraft();
  QLineEdit::hideEvent(event);
}

QWidget* settingsHeading(const std::string& text, QWidget* parent) {
  return new SectionHeading(text, SectionHeading::Level::section, std::nullopt, parent);
}

QComboBox* settingPicker(const std::string& title, const std::vector<std::string>& labels,
                         int current, std::function<void(int)> chosen, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setAccessibleName(QString::fromStdString(title));
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const std::string& label : labels) box->addItem(QString::fromStdString(label));
  // An index of -1 leaves the box without a selection; the sheet passes it for a stored size that
  // is not among the choices.
  box->setCurrentIndex(current);
  // activated fires when the user picks an item and not on setCurrentIndex, but also when the
  // current item is picked again, so a handler can hear an index that changes nothing.
  QObject::connect(box, &QComboBox::activated, box, [chosen](int index) {
    if (chosen) chosen(index);
  });
  return box;
}

QWidget* settingNote(const std::string& text, QWidget* parent) {
  return line(text, FontToken{12, FontWeight::regular, FontDesign::standard}, Brand::stoneColor,
              parent);
}

}  // namespace ombrel
