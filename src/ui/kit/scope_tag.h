// Which games a game setting applies to, in a short caption beside the setting, with the
// longer explanation as its help. A setting of the one game says nothing and takes no room.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "compat/game_setting_key.h"

namespace ombrel {

class ScopeTag : public QWidget {
 public:
  explicit ScopeTag(SettingScope scope, QWidget* parent = nullptr);

  // The caption of a scope; none for a setting of the one game.
  static std::optional<std::string> text(const SettingScope& scope);
  // The longer explanation of a scope.
  static std::string explanation(const SettingScope& scope);

  const SettingScope& scope() const { return scope_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingScope scope_;
  QString text_;
};

}  // namespace ombrel
