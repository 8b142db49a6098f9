// "Test your controller": one connected controller's live input, its rumble and what to do
// when it goes away. The panel draws only from values and actions, so demo scenes draw it
// with fixed ones; the sheet feeds it from the gamepad monitor while it is on screen.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "controllers/controller_info.h"
#include "controllers/controller_layout.h"
#include "controllers/gamepad_monitor.h"

namespace ombrel {

class ControllerDiagram;
class QuietButton;
class TextBlock;

class ControllerTestPanel : public QWidget {
 public:
  static constexpr int width = 600;

  struct Values {
    ControllerInfo controller;
    ControllerLayout layout = ControllerLayout::standard();
    ControllerState state;
    bool connected = true;
    bool rumbleFailed = false;
  };
  struct Actions {
    std::function<void()> rumble;
    std::function<void()> done;
  };

  ControllerTestPanel(Values values, Actions actions, QWidget* parent = nullptr);
  void set(Values values);
  const Values& values() const { return values_; }

  ControllerDiagram* diagram() const { return diagram_; }
  // Null when the controller can't rumble.
  QuietButton* rumbleButton() const { return rumble_; }
  TextBlock* headerLine() const { return headerLine_; }
  TextBlock* rumbleNote() const { return rumbleNote_; }
  TextBlock* homeNote() const { return homeNote_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Values values_;
  Actions actions_;
  ControllerDiagram* diagram_;
  TextBlock* headerLine_;
  TextBlock* headerHint_;
  QuietButton* rumble_ = nullptr;
  TextBlock* rumbleNote_;
  TextBlock* homeNote_;
};

class ControllerTestSheet : public QWidget {
 public:
  ControllerTestSheet(ControllerInfo controller, std::shared_ptr<GamepadMonitor> monitor,
                      std::function<void()> dismiss, QWidget* parent = nullptr);
  ~ControllerTestSheet() override;

  ControllerTestPanel* panel() const { return panel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow();

  ControllerInfo controller_;
  std::shared_ptr<GamepadMonitor> monitor_;
  bool rumbleFailed_ = false;
  bool testing_ = false;
  ControllerTestPanel* panel_;
  Announcer::Token feedWatch_;
  Announcer::Token listWatch_;
};

}  // namespace ombrel
