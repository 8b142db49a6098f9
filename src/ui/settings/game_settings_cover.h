// The picture beside the game settings sheet's title: the game's cover, else, for a game
// without a store, its program's icon. Found in memory at once when it is there, loaded
// through the covers' pictures otherwise, and drawn by the cover view. Main thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/game_item.h"

namespace ombrel {

struct GameSettingsThumbnail {
  enum class Kind { cover, icon };
  Kind kind = Kind::cover;
  QImage image;

  // The cover is asked for and drawn at 48 by 72 points; an icon fits 44 by 44.
  static constexpr double coverWidth = 48;
  static constexpr double coverHeight = 72;
  static constexpr double iconSide = 44;

  // The cover at its drawn size in memory, else at any size held; nothing is loaded.
  static std::optional<GameSettingsThumbnail> cached(const GameItem& game, double scale);
  // Loads the cover at its drawn size; without one, a game with no store gets its program's
  // icon. `done` runs on the main thread with none when there is neither; `owner` names the
  // asker, so asking again while a load runs keeps one answer.
  static void load(const GameItem& game, double scale, const void* owner,
                   std::function<void(std::optional<GameSettingsThumbnail>)> done);
};

// Draws a thumbnail: a cover filling its frame in a rounded shape with the cover's shadow
// and a hairline border, an icon fitted into its square. Without one it takes no room. It is
// not read out.
class GameSettingsCover : public QWidget {
 public:
  explicit GameSettingsCover(std::optional<GameSettingsThumbnail> thumbnail,
                             QWidget* parent = nullptr);
  void setThumbnail(std::optional<GameSettingsThumbnail> thumbnail);
  const std::optional<GameSettingsThumbnail>& thumbnail() const { return thumbnail_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<GameSettingsThumbnail> thumbnail_;
};

}  // namespace ombrel
