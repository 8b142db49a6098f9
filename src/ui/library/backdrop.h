// The picture behind the library window: the shown game's blurred art under its measured
// veil, its hero picture fading out above the shelf, shades from the leading and top edges, a
// faint glow in the art's tint, and an optional uniform veil over everything. A new game
// cross-fades in over the old one. Decoration only: it takes no pointer and says nothing to
// assistive technology.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/game_item.h"
#include "ui/library/art_ground.h"
#include "ui/library/backdrop_fade.h"

namespace ombrel {

class GamePlayWatch;
class LibraryUIState;
class MotionValue;

// A blurred picture of a game's art, with its pixels as the veil measures them (drawn onto
// black RGBX, as an opaque picture composites).
class BlurredArt {
 public:
  explicit BlurredArt(const QImage& picture);
  const QImage& image() const { return image_; }
  // Its identity keys the veil's memo.
  const std::shared_ptr<const ArtGroundVeil::Pixels>& pixels() const { return pixels_; }

 private:
  QImage image_;
  std::shared_ptr<const ArtGroundVeil::Pixels> pixels_;
};

// The pictures the backdrop draws, as far as they are in memory.
class BackdropArt : public HeroArtSource {
 public:
  // Null while the hero picture is not in memory.
  virtual QImage hero(const GameItem::Art& art) = 0;
  // The largest hero picture of the art in memory, whatever size it was loaded at.
  virtual QImage largestHero(const GameItem::Art& art) {
    (void)art;
    return {};
  }
  // None while no blurred picture is in memory.
  virtual std::shared_ptr<const BlurredArt> blurred(const GameItem::Art& art) = 0;
  // The art's tint for the glow; none while it isn't known.
  virtual std::optional<BrandColor> tint(const GameItem::Art&) { return std::nullopt; }
};

// Until the artwork exists: no pictures, so the backdrop draws its stand-ins.
class BackdropArtStandIn : public BackdropArt {
 public:
  bool heroInMemory(const GameItem::Art&) override { return false; }
  void loadHero(const GameItem::Art&, std::function<void()> ended) override {
    if (ended) ended();
  }
  QImage hero(const GameItem::Art&) override { return {}; }
  std::shared_ptr<const BlurredArt> blurred(const GameItem::Art&) override { return nullptr; }
};

// The generated hero of a game without a picture: the panel colour with a wash of a tint from
// the title, the app's mark faint in the top-trailing corner, and a vignette. Without a title
// only the panel colour and the vignette.
void paintLabelHero(QPainter& painter, const QRectF& rect, const std::optional<std::string>& title);

// The fallback tint of the glow while no art gives one.
inline constexpr BrandColor fallbackArtTint = BrandColor::fromHex(0xD4405A);

class BackdropView : public QWidget {
 public:
  static constexpr double defaultShelfHeight = 290;
  static constexpr double insertionScale = 1.03;

  struct Inputs {
    // Default: the stand-in.
    std::shared_ptr<BackdropArt> art;
    // Default: Qt timers.
    std::unique_ptr<PreviewTimer> waitTimer;
    std::unique_ptr<PreviewTimer> fadeTimer;
    // Default: the shared watch.
    GamePlayWatch* play = nullptr;
  };

  // What the window gives the backdrop.
  struct Facts {
    std::optional<GameItem> game;
    double shelfHeight = defaultShelfHeight;
    // The uniform canvas-colour veil over everything, 0 to 1.
    double veil = 0;
    // Only the blurred, veiled art: no hero, no leading shade, no glow.
    bool blurredOnly = false;
    bool operator==(const Facts&) const = default;
  };

  BackdropView(Facts facts, Inputs inputs, QWidget* parent = nullptr);
  ~BackdropView() override;

  void apply(const Facts& facts);
  const Facts& facts() const { return facts_; }
  const BackdropFade& fade() const { return *fade_; }

  // What a frame draws now, for tests and pictures.
  double topOpacity() const;
  double topScale() const;
  // 0 with the hero, the shade and the glow, 1 with the blurred art only.
  double blurredAmount() const;
  double veilShown() const;
  // The glow shows: a game is given and high contrast is off.
  bool drawsGlow() const;
  // The glow's colour: the shown game's measured tint, else the window's, else the fallback.
  QColor glowColor() const;
  // The veil over the top layer's blurred picture; none without one.
  std::optional<double> artVeil() const;
  // The last frame drew the given game's hero picture on top, not the generated hero.
  bool showsHeroPicture() const;
  // How far the top game's hero picture has faded in over its generated hero, 0 to 1.
  double heroPictureOpacity() const;
  // Shows every running animation as it is `seconds` after it began.
  void seek(double seconds);

  GamePlayWatch* play() const { return play_; }
  bool reduceMotion() const { return reduceMotion_; }

 protected:
  // The environment changed; the view has read it already.
  virtual void environmentRead() {}
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Cached;
  void environmentChanged();
  void started();
  // Asks for the top game's hero and tint when memory lacks them; the layer redraws on arrival.
  void loadShown();
  const QImage& ground(const std::optional<GameItem>& game, int slot);
  const QImage& hero(const std::optional<GameItem>& game, int slot, double fadeEnd);
  // The hero picture to draw for the art by the art views' rule; null for the generated hero.
  QImage heroPicture(const GameItem::Art& art) const;
  double veilOf(const std::optional<GameItem>& game) const;
  void paintLayer(QPainter& painter, const std::optional<GameItem>& game, int slot, double fadeEnd);

  Facts facts_;
  std::shared_ptr<BackdropArt> art_;
  GamePlayWatch* play_;
  std::unique_ptr<BackdropFade> fade_;
  MotionValue* opacity_;
  MotionValue* scale_;
  MotionValue* blurred_;
  MotionValue* veil_;
  // The top game's hero picture fading in over the generated hero it replaces.
  MotionValue* heroFade_;
  QImage labelUnder_;
  // The last hero picture loaded, and for which art.
  std::optional<std::pair<GameItem::Art, QImage>> loadedHero_;
  bool highContrast_ = false;
  bool reduceMotion_ = false;
  bool appeared_ = false;
  // The pictures of the two layers at the current size.
  std::unique_ptr<Cached> cached_[2];
  // The glow, masked like the hero.
  QImage glow_;
  double glowFadeEnd_ = -1;
  QColor glowTint_;
};

// The window's backdrop: the game the hover preview points at while previews count, else the
// selected one. Previews count while the window allows them, Reduce Motion is off and no game
// plays; it follows each of those, the preview and the selection.
class PreviewingBackdrop : public BackdropView {
 public:
  struct Window {
    std::optional<GameItem> selected;
    // The window's switch for backdrop previews.
    bool previews = true;
    double shelfHeight = defaultShelfHeight;
    double veil = 0;
    bool blurredOnly = false;
    bool operator==(const Window&) const = default;
  };
  // The games a previewed id is looked up in, as the window shows them now.
  using Games = std::function<const std::vector<GameItem>&()>;

  // `preview` outlives the view.
  PreviewingBackdrop(BackdropPreview& preview, Games games, Inputs inputs,
                     QWidget* parent = nullptr);

  void show(const Window& window);
  const Window& window() const { return window_; }
  // Whether the preview decides the game now.
  bool previewCounts() const;
  // Picks the game again: after the games changed.
  void refresh();

 protected:
  void environmentRead() override { refresh(); }

 private:
  BackdropPreview& preview_;
  Games games_;
  Window window_;
  ChangeNotice<BackdropPreview::Field>::Handle watch_;
};

// What a cover tells the hover preview: the pointer entered or left it, with previews on only
// while Reduce Motion is off and no game plays.
void previewsBackdrop(LibraryUIState& ui, const std::string& gameID, bool entered,
                      const QWidget* cover, GamePlayWatch* play = nullptr);
// A cover that scrolls away or is removed counts as the pointer leaving it.
void coverGone(LibraryUIState& ui, const std::string& gameID);

}  // namespace ombrel
