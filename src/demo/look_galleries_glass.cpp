/*
 * Draws two galleries of kit surfaces from fixed content. GlassGallery sets a light and a dark
 * panel side by side and floats a chip over their lower left corner, whose words it takes again
 * from the Environment on each resize, show, change of parent or change of environment.
 * ElevationGallery builds its captions, buttons and glass sample in the constructor but paints the
 * covers itself, using an empty child only to learn where they go. Captions and painting both read
 * coverSamples(), so an index means the same cover in each. The tint helpers turn one ArtTint into
 * a text and a colour that agree.
 */
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>
#include <fmt/format.h>

#include "demo/look_galleries.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/decorative.h"
#include "ui/kit/environment.h"
#include "ui/kit/modifiers.h"
#include "ui/kit/page_card.h"
#include "ui/kit/symbols.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"

// The glass and elevation galleries: the kit's surfaces laid side by side, each drawn by the
// kit's own painters.
namespace ombrel {

namespace {

TextStyle textLook(TextStep step, TextLevel level, std::optional<BrandColor> colour = std::nullopt,
                FontWeight weight = FontWeight::regular) {
  TextStyle made;
  made.font = step.font();
  // Regular stands for "not given": the step then keeps the weight of its own font, so a headline
  // is not thinned by the default argument.
  if (weight != FontWeight::regular) made.font.weight = weight;
  made.level = level;
  made.color = colour;
  return made;
}

// The gradient's ends are points in the coordinates of `box`, so the caller has to fill that same
// box for the art to span it from corner to corner.
QLinearGradient whiteArt(const QRectF& box) {
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1));
  gradient.setColorAt(1, QColor::fromRgbF(1.0, 0.96, 0.86));
  return gradient;
}

QLinearGradient darkArt(const QRectF& box) {
  QLinearGradient gradient(box.topLeft(), box.bottomLeft());
  gradient.setColorAt(0, QColor::fromRgbF(0.1, 0.17, 0.24));
  gradient.setColorAt(1, qColor(Brand::canvasColor));
  return gradient;
}

// A text on a filled capsule, padded 12 across and 4 down.
class Chip final : public QWidget {
 public:
  Chip(const std::string& words, BrandColor text, BrandColor fill, QWidget* parent = nullptr)
      : QWidget(parent), fill_(fill) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    text_ = new TextBlock(words, textLook(TextStep::caption, TextLevel::primary, text), this);
    layout->addWidget(text_);
    // Fixed in both directions, so a layout does not stretch the capsule beyond its text and
    // padding.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  TextBlock* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(KitShape::capsule(QRectF(rect())).path(), qColor(fill_));
  }

 private:
  BrandColor fill_;
  TextBlock* text_;
};

// A symbol drawn in the primary text colour.
class SymbolImage final : public QWidget {
 public:
  SymbolImage(std::string name, IconSize size, QWidget* parent)
      : QWidget(parent), name_(std::move(name)), size_(size) {
    // A box 1.3 times the icon's size leaves room around the symbol, and rounding up avoids
    // cutting into it: a size of 15 would give 19.5 and so a box of 20.
    setFixedSize(int(std::ceil(size.size() * 1.3)), int(std::ceil(size.size() * 1.3)));
    markDecorative(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(textLevelColor(TextLevel::primary, Environment::of(this)));
    Symbols::draw(painter, name_, QRectF(rect()), size_);
  }

 private:
  std::string name_;
  IconSize size_;
};

// The top bar's capsule on glass: the library's symbol, its name and its count.
class GlassCapsule final : public QWidget {
 public:
  explicit GlassCapsule(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(Space::m), 0, int(Space::m), 0);
    layout->setSpacing(int(Space::s));
    layout->addWidget(new SymbolImage("square.grid.2x2", IconSize::bar, this), 0, Qt::AlignVCenter);
    layout->addWidget(new TextBlock("Library", textLook(TextStep::callout, TextLevel::primary,
                                                     std::nullopt, FontWeight::semibold),
                                    this),
                      0, Qt::AlignVCenter);
    layout->addWidget(new TextBlock("12 games", textLook(TextStep::caption, TextLevel::tertiary), this),
                      0, Qt::AlignVCenter);
    // The height is set here rather than by the content, which is why the layout has no vertical
    // margins and each item is centred vertically.
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Environment::Layer layer;
    layer.onGlass = true;
    Environment::adjust(this, layer);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlass(painter, KitShape::capsule(QRectF(rect())), false, Environment::of(this));
  }
};

// One half of the glass gallery: the art, and the capsule, card and caption over it.
class GlassPanel final : public QWidget {
 public:
  GlassPanel(bool white, const std::string& caption, QWidget* parent)
      : QWidget(parent), white_(white) {
    auto* layout = new QVBoxLayout(this);
    const int pad = int(Space::xxxl);
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(int(Space::l));
    // The panel grows with the window, and this keeps its content together in the top left corner
    // instead of spreading it out.
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(new GlassCapsule(this), 0, Qt::AlignLeft);

    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addWidget(new TextBlock("It ran smoothly for 42 minutes.", cardBody(), content));
    lines->addWidget(new TextBlock("58 fps on average, 1% lows at 41.", cardDetail(), content));
    lines->addWidget(new TextBlock("Measured on this computer.", cardFootnote(), content));
    // No action is connected to the button here; it stands on the card for its look on glass.
    auto* show = new QuietButton("Show the run", QuietButtonStyle{.square = false, .height = 32});
    PageCard::Options options;
    options.title = "Last run";
    options.maxWidth = 420;
    auto* card = new PageCard(options, content, nullptr, {show}, this);
    card->surface(PageCardSurface::glass);
    // As wide as the card may be: the panels have room for it.
    card->setFixedWidth(420);
    layout->addWidget(card, 0, Qt::AlignLeft);
    layout->addWidget(new Chip(caption, Brand::canvasColor, Brand::creamColor, this), 0,
                      Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRectF box(rect());
    // The art is built from the current size on each paint, so it always spans the whole panel.
    painter.fillRect(box, white_ ? QBrush(whiteArt(box)) : QBrush(darkArt(box)));
  }

 private:
  bool white_;
};

// Takes channels from 0 to 255 and stores them as fractions, so 71 becomes about 0.278. The last
// field marks the tint as a real one, not the fallback.
ArtTint measured(int red, int green, int blue) {
  return ArtTint{red / 255.0, green / 255.0, blue / 255.0, false};
}

// The glass panel at its elevation, on a piece of dark art.
class GlassOnArt final : public QWidget {
 public:
  static constexpr int padding = 28;
  explicit GlassOnArt(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* frame = new QWidget(this);
    // The same size as the glass drawn in paintEvent(), so the text is centred on the panel. A
    // change here has to go with the fixed size below.
    frame->setFixedSize(320, 64);
    auto* centred = new QVBoxLayout(frame);
    centred->setContentsMargins(0, 0, 0, 0);
    auto* text = new TextBlock("Starting the game",
                               textLook(TextStep::headline, TextLevel::primary), frame);
    centred->addWidget(text, 0, Qt::AlignCenter);
    layout->addWidget(frame);
    // The panel plus the art around it: 320 + 56 by 64 + 56, so 376 by 120.
    setFixedSize(320 + 2 * padding, 64 + 2 * padding);
    Environment::Layer layer;
    layer.onGlass = true;
    // Only the text gets the layer. This widget paints the art as well as the glass, so it does
    // not itself stand on glass, while GlassCapsule does and sets the layer on itself.
    Environment::adjust(text, layer);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.fillPath(KitShape::rounded(box, Radius::l).path(), darkArt(box));
    // Insetting by the layout's own padding brings the glass exactly under the 320 by 64 frame.
    paintGlass(painter, KitShape::rounded(box.adjusted(padding, padding, -padding, -padding), 16),
               true, Environment::of(this));
  }
};

}  // namespace

// ---- Tints

std::string LookTints::hex(const ArtTint& tint) {
  const auto channel = [](double value) {
    // Clamping first keeps each channel to two digits: 1.2 gives FF and a negative value 00.
    // Halves round up, so 0.5 becomes 127.5, then 128, then 80. The tint measured as 71, 156, 162
    // comes back as "#479CA2".
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  };
  return fmt::format("#{:02X}{:02X}{:02X}", channel(tint.red), channel(tint.green),
                     channel(tint.blue));
}

BrandColor LookTints::colour(const ArtTint& tint) {
  const auto channel = [](double value) {
    // Rounds just as hex() does; if the two differed, a caption could name another colour than the
    // one drawn beside it.
    return std::uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
  };
  // Packs red into the highest of the three bytes and blue into the lowest, so the teal becomes
  // 0x479CA2.
  return BrandColor::fromHex(channel(tint.red) << 16 | channel(tint.green) << 8 |
                             channel(tint.blue));
}

const ArtTint& LookTints::teal() {
  // Kept for the whole run, so callers may hold the reference or its address, as the row of Play
  // buttons does.
  static const ArtTint tint = measured(71, 156, 162);
  return tint;
}
const ArtTint& LookTints::amber() {
  static const ArtTint tint = measured(227, 132, 19);
  return tint;
}
const ArtTint& LookTints::indigo() {
  static const ArtTint tint = measured(95, 98, 204);
  return tint;
}

// ---- GlassGallery

GlassGallery::GlassGallery(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panels_ = {new GlassPanel(true, "Over white art", this),
             new GlassPanel(false, "Over dark art", this)};
  // Equal stretch factors split the width in halves whatever each panel holds.
  for (QWidget* panel : panels_) layout->addWidget(panel, 1);
  // The chip belongs to no layout, as it floats over the panels; refresh() sets its words, size
  // and place.
  auto* chip = new Chip({}, Brand::creamColor, Brand::canvasColor, this);
  stateChip_ = chip;
  stateText_ = chip->text();
  // Has to come last, since it uses both chip pointers set just above.
  refresh();
}

// The two parts are independent, and with both on the label reads "Glass, Reduce Transparency,
// Increase Contrast".
std::string GlassGallery::stateLabel(bool solid, bool highContrast) {
  std::string label = "Glass";
  if (solid) label += ", Reduce Transparency";
  if (highContrast) label += ", Increase Contrast";
  return label;
}

void GlassGallery::refresh() {
  const Environment environment = Environment::of(this);
  stateText_->setText(stateLabel(environment.solidGlass(), environment.highContrast()));
  // The order matters: the new words decide the chip's size, and its height is needed below to
  // keep its lower edge at a fixed distance from the gallery's.
  stateChip_->adjustSize();
  stateChip_->move(int(Space::l), height() - int(Space::l) - stateChip_->height());
  // The panels fill the gallery, so the chip must stay above them to be seen.
  stateChip_->raise();
}

void GlassGallery::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

// A new parent can bring a different environment, so it counts as a change here. The events still
// go on to QWidget, whose answer is returned.
bool GlassGallery::event(QEvent* event) {
  if (event->type() == Environment::changedEvent() || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::Show)
    refresh();
  return QWidget::event(event);
}

// ---- ElevationGallery

std::vector<ElevationGallery::CoverSample> ElevationGallery::coverSamples() {
  return {{LookTints::indigo(), false},
          {LookTints::teal(), true},
          {LookTints::amber(), false},
          {ArtTint::fallback(), false}};
}

ElevationGallery::ElevationGallery(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(int(Space::xxxl), 40, int(Space::xxxl), int(Space::l));
  layout->setSpacing(48);
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Adds one note with its sample beneath, in the order of the calls. The sample is reparented to
  // the section's holder, so callers can create it without a parent and leave its lifetime to the
  // gallery.
  const auto section = [&](const std::string& note, QWidget* sample) {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Space::m));
    auto* text = new TextBlock(note, textLook(TextStep::caption, TextLevel::tertiary), holder);
    notes_.push_back(text);
    column->addWidget(text, 0, Qt::AlignLeft);
    sample->setParent(holder);
    column->addWidget(sample, 0, Qt::AlignLeft);
    layout->addWidget(holder, 0, Qt::AlignLeft);
  };

  // The covers are painted by the gallery behind this place, so their shadows and the glow
  // may reach past it; the captions lie over them.
  coversPlace_ = new QWidget;
  const std::vector<CoverSample> samples = coverSamples();
  // Four covers and three gaps make 4 × 150 + 3 × 28 = 684. The place has to reserve this itself,
  // as its captions are not in a layout.
  coversPlace_->setFixedSize(int(samples.size() * coverWidth + (samples.size() - 1) * coverSpacing),
                             int(coverHeight));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::string caption =
        samples[i].tint.isFallback ? "No tint" : LookTints::hex(samples[i].tint);
    auto* text = new TextBlock(caption, textLook(TextStep::mono, TextLevel::primary), coversPlace_);
    // Without a layout the text has no fitted size yet, and its height is needed to set it just
    // above the cover's lower edge.
    text->adjustSize();
    // Covers start every 150 + 28 = 178, so at 0, 178, 356 and 534; coverRects() uses the same
    // step and must stay in line with this.
    text->move(int(i * (coverWidth + coverSpacing) + Space::s),
               int(coverHeight - Space::s - text->height()));
    coverCaptions_.push_back(text);
  }
  section("Covers at e1. The selected one glows in its art's tint.", coversPlace_);

  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(36);
  // Taking addresses is sound because the three functions return references to static objects.
  for (const ArtTint* tint : {&LookTints::teal(), &LookTints::amber(), &LookTints::indigo()}) {
    auto* column = new QWidget(buttons);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(Space::m));
    auto* play = new PrimaryButton("Play", PrimaryButtonStyle{.compact = false, .glow = true},
                                   column);
    // Each button gets a layer of its own, so each can glow in a different tint within one
    // gallery.
    Environment::Layer layer;
    layer.artTint = LookTints::colour(*tint);
    Environment::adjust(play, layer);
    playButtons_.push_back(play);
    stack->addWidget(play, 0, Qt::AlignHCenter);
    stack->addWidget(new TextBlock(LookTints::hex(*tint),
                                   textLook(TextStep::caption, TextLevel::tertiary), column),
                     0, Qt::AlignHCenter);
    row->addWidget(column);
  }
  section("Play with its glow, in three measured tints.", buttons);
  section("A glass panel at e2, on art.", new GlassOnArt(nullptr));
}

// Worked out anew on each call from where the layout has put the place, so the result follows a
// move. The place must be inside the gallery, which section() sees to.
std::vector<QRectF> ElevationGallery::coverRects() const {
  std::vector<QRectF> rects;
  const QPointF origin = coversPlace_->mapTo(this, QPoint(0, 0));
  for (std::size_t i = 0; i < coverSamples().size(); ++i)
    rects.emplace_back(origin.x() + i * (coverWidth + coverSpacing), origin.y(), coverWidth,
                       coverHeight);
  return rects;
}

void ElevationGallery::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), qColor(Brand::canvasColor));
  painter.setRenderHint(QPainter::Antialiasing);
  const Environment environment = Environment::of(this);
  const std::vector<CoverSample> samples = coverSamples();
  const std::vector<QRectF> rects = coverRects();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const KitShape shape = KitShape::rounded(rects[i], Radius::s);
    // Shadow, then glow, then fill: the cover is painted last so that it lies over the parts of
    // both that fall within its shape.
    paintElevation(painter, Elevation::cover, shape);
    if (samples[i].selected) {
      // The tint is set on a copy, so the shared environment stays as it was for the covers that
      // follow.
      Environment tinted = environment;
      tinted.artTint = LookTints::colour(samples[i].tint);
      // Without a colour from the kit, the selected cover is painted like the others.
      if (std::optional<QColor> glow = tintGlowColor(true, std::nullopt, tinted))
        paintTintGlow(painter, shape, Glow::cover, *glow);
    }
    const QColor colour = qColor(LookTints::colour(samples[i].tint));
    QColor faded = colour;
    // The fill runs from the full tint at the top, through the tint at 35% opacity halfway down,
    // to the canvas colour at the bottom. Around the middle it is translucent, so what was painted
    // beneath shows through.
    faded.setAlphaF(0.35);
    QLinearGradient fill(rects[i].topLeft(), rects[i].bottomLeft());
    fill.setColorAt(0, colour);
    fill.setColorAt(0.5, faded);
    fill.setColorAt(1, qColor(Brand::canvasColor));
    painter.fillPath(shape.path(), fill);
  }
}

}  // namespace ombrel
