// The pieces every section of the game settings sheet is made of: the standard row with its
// title line, explanation, warning, status and scope, its switch and text field, and the
// section heading. Main thread only.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/settings/game_settings_editor.h"

class QCheckBox;
class QComboBox;

namespace ombrel {

class GameSettingRow : public QWidget {
 public:
  struct Options {
    std::optional<std::string> explanation;
    std::optional<GameSettingKey> key;
    bool stacked = false;
    bool experimental = false;
    std::optional<std::string> warning;
    std::optional<std::string> status;
    // The row is the setting the sheet opened on.
    bool marked = false;
    // The help topic that explains the setting, shown as a help mark after the title, and
    // what opens it.
    std::optional<std::string> helpTopic;
    std::function<void(std::optional<std::string> topic, std::optional<std::string> query)>
        showHelp;
  };

  // Takes the control over; it may be null.
  GameSettingRow(const std::string& title, Options options, const GameSettingsEditor& editor,
                 QWidget* control, QWidget* parent = nullptr);

  const std::optional<GameSettingKey>& key() const { return key_; }
  const std::string& title() const { return title_; }
  QWidget* control() const { return control_; }
  bool marked() const { return marked_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string title_;
  std::optional<GameSettingKey> key_;
  QWidget* control_;
  bool marked_;
};

// The switch of a row: a check box whose label is read out but not shown.
QCheckBox* settingSwitch(const std::string& title, bool on, std::function<void(bool)> changed,
                         QWidget* parent = nullptr);
// The switch row of a key, bound to the key's value.
GameSettingRow* switchRow(const std::string& title, GameSettingKey key,
                          const GameSettingsEditor& editor, GameSettingRow::Options options,
                          QWidget* parent);

// A one-line field that commits its trimmed text on Return or when it loses focus, and only
// a changed text; one that may not be empty shows its value again instead.
class GameSettingsTextField : public QLineEdit {
 public:
  static constexpr int defaultWidth = 220;
  GameSettingsTextField(const std::string& title, const std::string& value,
                        std::optional<std::string> prompt, bool allowsEmpty,
                        std::function<void(const std::string&)> commit,
                        QWidget* parent = nullptr);
  void commitDraft();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string value_;
  bool allowsEmpty_;
  std::function<void(const std::string&)> commit_;
};

// A serif heading over a group of rows.
QWidget* settingsHeading(const std::string& text, QWidget* parent);
// A combo box of labelled numbers or texts; `chosen` hears the picked index.
QComboBox* settingPicker(const std::string& title, const std::vector<std::string>& labels,
                         int current, std::function<void(int)> chosen, QWidget* parent);
// Muted 12-point text that wraps.
QWidget* settingNote(const std::string& text, QWidget* parent);

}  // namespace ombrel
