// The settings window's router: which pane it shows and which row it marks. The palette and
// the deep links set it before the window opens, so the window opens on the chosen place.
#pragma once

#include <array>
#include <optional>

#include "base/enum_text.h"
#include "model/view/setting_link.h"

namespace ombrel {

// The panes of the settings window that the palette reaches, in the window's order.
enum class SettingsPane { general, games, graphics, shaders, engine, support, about };

template <>
struct EnumText<SettingsPane> {
  static constexpr std::array cases{
      std::pair{SettingsPane::general, "general"},   std::pair{SettingsPane::games, "games"},
      std::pair{SettingsPane::graphics, "graphics"}, std::pair{SettingsPane::shaders, "shaders"},
      std::pair{SettingsPane::engine, "engine"},     std::pair{SettingsPane::support, "support"},
      std::pair{SettingsPane::about, "about"}};
};

class SettingsRouter {
 public:
  virtual ~SettingsRouter() = default;
  virtual std::optional<SettingsPane> pane() const = 0;
  // Selects the pane; marks no row.
  virtual void setPane(SettingsPane pane) = 0;
  // Opens the pane that holds the row and marks the row.
  virtual void show(const SettingsRow& row) = 0;
  // The pane that holds the row; none for a row the window does not have.
  virtual std::optional<SettingsPane> paneFor(const SettingsRow& row) const = 0;
};

// The window's place: it keeps the pane and the marked row, set before the window opens so
// that the window opens on the chosen place and marks it.
class LiveSettingsRouter final : public SettingsRouter {
 public:
  std::optional<SettingsPane> pane() const override { return pane_; }
  void setPane(SettingsPane pane) override {
    pane_ = pane;
    marked_.reset();
  }
  void show(const SettingsRow& row) override {
    pane_ = paneFor(row);
    marked_ = row;
  }
  // The pane the row names; General for a pane this window does not know.
  std::optional<SettingsPane> paneFor(const SettingsRow& row) const override;
  const std::optional<SettingsRow>& markedRow() const { return marked_; }
  // The window has taken the request; the next plain opening keeps the window's own place.
  void clear() {
    pane_.reset();
    marked_.reset();
  }

 private:
  std::optional<SettingsPane> pane_;
  std::optional<SettingsRow> marked_;
};

}  // namespace ombrel
