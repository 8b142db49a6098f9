// What frames every sheet: the header with its title, the art band behind the top, the footer
// with its Done button, the fade at the bottom of scrolling content, the sheet's background, a
// focus holder that keeps the first control from taking focus, and the headings of titled
// groups inside sheets and pages. Texts are drawn as they are passed in.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/brand.h"
#include "core/game_item.h"
#include "platform/shared.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/tokens.h"

class QShortcut;

namespace ombrel {

class TextBlock;

// Title, an optional picture before it (the cover) and a detail view under it.
class SheetHeader : public QWidget {
 public:
  // Either view may be null; the header takes them over.
  struct Parts {
    QWidget* cover = nullptr;
    QWidget* detail = nullptr;
  };
  SheetHeader(std::string title, Parts parts, QWidget* parent = nullptr);

  TextBlock* titleText() const { return title_; }
  QWidget* cover() const { return cover_; }
  QWidget* detail() const { return detail_; }

 private:
  TextBlock* title_;
  QWidget* cover_;
  QWidget* detail_;
};

// The game's art, blurred, filling whatever frame it gets. The blurring is the art service's;
// until it exists a stand-in source blurs picture files and draws nothing for other art.
class PreblurredArt : public QWidget {
 public:
  class Source {
   public:
    virtual ~Source() = default;
    // The blurred picture of the art; a null image when there is none.
    virtual QImage blurred(const GameItem::Art& art) = 0;
    // Makes it; `ended` runs on the main thread once that is over, whatever it found.
    virtual void load(const GameItem::Art& art, std::function<void()> ended) {
      (void)art;
      (void)ended;
    }
    // The app's source; the stand-in until the artwork sets its own in.
    static Shared<Source>& shared();
  };
  // Loads a picture file and blurs it by scaling it down and up again; no picture for Steam
  // or label art.
  static std::shared_ptr<Source> standIn();

  PreblurredArt(std::optional<GameItem::Art> art, std::shared_ptr<Source> source,
                QWidget* parent = nullptr);
  void setArt(std::optional<GameItem::Art> art);
  bool hasPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<GameItem::Art> art_;
  std::shared_ptr<Source> source_;
  QImage picture_;
};

// The game's art behind the top of a sheet, blurred and veiled so text over its leading side
// stays readable; without art it keeps its room but shows nothing. It takes no clicks and is
// not read out.
class SheetArtBand : public QWidget {
 public:
  static constexpr double defaultHeight = 176;

  // The darkening layer over the art: two gradients of the panel colour.
  class Veil : public QWidget {
   public:
    struct Stop {
      double location;
      double opacity;
      bool operator==(const Stop&) const = default;
    };
    // Leading to trailing.
    static std::array<Stop, 3> sideStops(bool highContrast);
    // Top to bottom.
    static std::array<Stop, 4> bottomStops();

    explicit Veil(QWidget* parent = nullptr);

   protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
  };

  // Null `source`: the app's.
  SheetArtBand(std::optional<GameItem::Art> art, double height = defaultHeight,
               std::shared_ptr<PreblurredArt::Source> source = nullptr, QWidget* parent = nullptr);

  const std::optional<GameItem::Art>& art() const { return art_; }
  void setArt(std::optional<GameItem::Art> art);
  double bandHeight() const { return height_; }
  // 1 with art, 0 without.
  double bandOpacity() const { return art_ ? 1 : 0; }
  PreblurredArt* picture() const { return picture_; }
  Veil* veil() const { return veil_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<GameItem::Art> art_;
  double height_;
  PreblurredArt* picture_;
  Veil* veil_;
};

// Lays an art band behind the top of `view`, across its whole width, and keeps it there as the
// view resizes.
SheetArtBand* sheetArtBand(QWidget* view, std::optional<GameItem::Art> art,
                           double height = SheetArtBand::defaultHeight,
                           std::shared_ptr<PreblurredArt::Source> source = nullptr);

// The primary button that ends a sheet; the default one answers Return.
class SheetDoneButton : public PrimaryButton {
 public:
  static constexpr const char* defaultTitle = "Done";

  SheetDoneButton(const std::string& title, bool isDefault, std::function<void()> action,
                  QWidget* parent = nullptr);

  bool isDefault() const { return shortcut_ != nullptr; }

 private:
  QShortcut* shortcut_ = nullptr;
};

// A rule over a row of leading and trailing content; by default a Done button on the trailing
// side.
class SheetFooter : public QWidget {
 public:
  // Either view may be null; the footer takes them over.
  SheetFooter(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
  // The trailing side is a default Done button that runs `onDone`.
  static SheetFooter* withDone(QWidget* leading, std::function<void()> onDone,
                               QWidget* parent = nullptr);

  QWidget* leading() const { return leading_; }
  QWidget* trailing() const { return trailing_; }
  BrandColor ruleColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QWidget* leading_;
  QWidget* trailing_;
};

// Fades the bottom `SheetFade::height` points of `view` into `color`, over whatever scrolls
// there; the fade takes no clicks and is not read out.
namespace SheetFade {
inline constexpr double height = Space::m;
}
QWidget* sheetFade(QWidget* view, BrandColor color = Brand::panelColor);

// Gives `sheet` the raised-surface colour as its background.
void sheetBackground(QWidget* sheet);

// An invisible 1 × 1 element that takes keyboard focus when the sheet opens, so the focus does
// not land on the sheet's first control.
class SheetFocusHolder : public QWidget {
 public:
  explicit SheetFocusHolder(QWidget* parent = nullptr);
  // Set once, when the holder first appeared.
  bool held() const { return held_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  bool held_ = false;
};

// The heading of a titled group: a serif title with an optional detail in small type whose
// digits keep their width.
class SectionHeading : public QWidget {
 public:
  enum class Level { page, section };
  static TextStep step(Level level);
  static double spacing(Level level);

  SectionHeading(std::string title, Level level, std::optional<std::string> detail = std::nullopt,
                 QWidget* parent = nullptr);

  TextBlock* titleText() const { return title_; }
  TextBlock* detailText() const { return detail_; }
  void setDetail(std::optional<std::string> detail);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Placement {
    QRect title;
    QRect detail;
    int height = 0;
  };
  Placement placement(int width) const;
  void place();

  Level level_;
  TextBlock* title_;
  TextBlock* detail_;
};

}  // namespace ombrel
