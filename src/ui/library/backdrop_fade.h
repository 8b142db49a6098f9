// What the library backdrop shows and when it cross-fades: the game of its top layer, the
// layer left beneath during a fade, the wait of up to 0.35 s for the new game's hero picture,
// and which game the hover preview puts there. Plain C++; the widget draws it. Main thread
// only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_item.h"
#include "ui/library/backdrop_preview.h"

namespace ombrel {

namespace BackdropGeometry {
// Hero and glow have faded out this far above the shelf: the shelf's 32-point gap plus 16.
inline constexpr double fadeGap = 48;
inline constexpr double minimumFadeEnd = 0.3;
// The length of the hero mask's fade, as a part of the height.
inline constexpr double maskFade = 0.28;
inline constexpr double glowOpacity = 0.1;
inline constexpr double glowX = 0.2;
inline constexpr double glowY = 0.52;
inline constexpr double glowRadius = 0.42;

// Where, as a part of the height from the top, hero and glow have faded out.
double fadeEnd(double shelfHeight, double height);
// Down to where the hero mask is solid.
double solidEnd(double fadeEnd);
}  // namespace BackdropGeometry

// The identity of what a layer shows: a new id or new art fades, other fields of the game
// don't.
struct BackdropShown {
  std::optional<std::string> id;
  std::optional<GameItem::Art> art;

  static BackdropShown of(const std::optional<GameItem>& game);
  bool operator==(const BackdropShown&) const = default;
};

// The layer beneath the top one during a fade; it may show no game.
struct BackdropLayer {
  std::optional<GameItem> game;
  bool operator==(const BackdropLayer&) const = default;
};

// Tells whether a game's hero picture is in memory, and loads it there.
class HeroArtSource {
 public:
  virtual ~HeroArtSource() = default;
  virtual bool heroInMemory(const GameItem::Art& art) = 0;
  // `ended` runs on the main thread once the load is over, whatever it found; a load is never
  // cancelled.
  virtual void loadHero(const GameItem::Art& art, std::function<void()> ended) = 0;
};

// Until the artwork exists no game has a picture: nothing is in memory and every load ends at
// once with nothing.
class HeroArtStandIn : public HeroArtSource {
 public:
  bool heroInMemory(const GameItem::Art&) override { return false; }
  void loadHero(const GameItem::Art&, std::function<void()> ended) override {
    if (ended) ended();
  }
};

class BackdropFade {
 public:
  static constexpr std::chrono::milliseconds artWait{350};
  // The cross-fade's length; `under` goes when it is over.
  static constexpr std::chrono::milliseconds fadeLength{600};

  struct Inputs {
    // Required, both.
    std::unique_ptr<PreviewTimer> waitTimer;
    std::unique_ptr<PreviewTimer> fadeTimer;
    // Default: the stand-in.
    std::shared_ptr<HeroArtSource> art;
    // A demo scene renders: the top layer is always the given game, nothing fades.
    bool demo = false;
  };

  // Throws std::invalid_argument without both timers.
  BackdropFade(std::optional<GameItem> game, Inputs inputs);
  ~BackdropFade();
  BackdropFade(const BackdropFade&) = delete;
  BackdropFade& operator=(const BackdropFade&) = delete;

  // The game the backdrop is given now.
  void setGame(std::optional<GameItem> game);
  void setDemo(bool demo);
  // Shows the game at once, as on a first appearance: no wait, no fade, nothing beneath.
  void reset(std::optional<GameItem> game);

  const std::optional<GameItem>& game() const { return game_; }
  // The game of the top layer: the shown one, or the given one in a demo scene.
  const std::optional<GameItem>& top() const { return demo_ ? game_ : shown_; }
  const std::optional<GameItem>& shown() const { return shown_; }
  // Never in a demo scene.
  std::optional<BackdropLayer> under() const { return demo_ ? std::nullopt : under_; }
  std::uint64_t fades() const { return fades_; }
  // Waiting for a hero picture before a fade.
  bool waiting() const { return waiting_; }
  bool demo() const { return demo_; }

  // Told when a fade starts, with its ticket, after `under` and `shown` are set.
  void onFade(std::function<void(std::uint64_t ticket)> started) { started_ = std::move(started); }
  // Told when the layers change without a fade: a game's other fields, `under` going, demo.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void run();
  void fadeNow(std::uint64_t run);
  void completed(std::uint64_t ticket);

  std::unique_ptr<PreviewTimer> waitTimer_;
  std::unique_ptr<PreviewTimer> fadeTimer_;
  std::shared_ptr<HeroArtSource> art_;
  bool demo_ = false;
  std::optional<GameItem> game_;
  std::optional<GameItem> shown_;
  std::optional<BackdropLayer> under_;
  std::uint64_t fades_ = 0;
  // Every change of the task's key starts a new run and makes the older ones stale.
  std::uint64_t run_ = 0;
  bool waiting_ = false;
  // Lets a load that ends after the fade is gone find nothing to tell.
  std::shared_ptr<BackdropFade*> self_;
  std::function<void(std::uint64_t)> started_;
  std::function<void()> changed_;
};

// The game the backdrop shows: the previewed one while the preview counts and it is among the
// games, else the selected one.
const GameItem* previewedGame(const GameItem* selected, const std::vector<GameItem>& games,
                              const std::optional<std::string>& previewID, bool counts);

}  // namespace ombrel
