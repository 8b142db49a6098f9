/*
 * Draws a game controller with its live state: keys, trigger meters and stick wells. place turns
 * layout, kind and width into rectangles; set stores a new state and runs place again only when
 * the layout or kind differs, and resizeEvent runs it for a new width. paintEvent reads placement_
 * and state_, so placement_ must be up to date before a repaint. The width moves things sideways
 * only; the height depends on the layout alone, which lets the widget fix its minimum height from
 * one width.
 */
#include "ui/controllers/controller_diagram.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/environment.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

using C = ControllerControl;

constexpr double pad = Space::l;
constexpr double gap = Space::l;
constexpr double meterMark = 18;
constexpr double barWidth = 80;
constexpr double barHeight = 8;
constexpr double percentWidth = 36;
constexpr double meterWidth = meterMark + Space::xs + barWidth + Space::xs + percentWidth;
constexpr double well = 84;
// 84 for the well, 6 of space and 18 for the mark below it give 108; paintEvent places the stick's
// mark with the same 6 and 18.
constexpr double wellColumn = well + 6 + meterMark;
constexpr double dpadKey = 30;
constexpr double faceKey = 34;

struct Key {
  double width, height;
  bool round;
};

Key keyOf(C control) {
  switch (control) {
    case C::leftShoulder:
    case C::rightShoulder: return {56, 28, false};
    case C::options:
    case C::home:
    case C::share:
    case C::menu: return {30, 30, true};
    case C::dpadUp:
    case C::dpadDown:
    case C::dpadLeft:
    case C::dpadRight: return {dpadKey, dpadKey, false};
    case C::a:
    case C::b:
    case C::x:
    case C::y: return {faceKey, faceKey, true};
    case C::touchpad: return {84, 32, false};
    default: return {30, 24, false};  // paddles
  }
}

QColor cream(double opacity) { return qColor(Brand::creamColor, opacity); }

}  // namespace

// Works downwards, with y as the top of the current row. Just the system keys, the touchpad and
// the paddles depend on what the layout has; paintEvent skips a key that has no entry in keys.
ControllerDiagram::Placement ControllerDiagram::place(const ControllerLayout& layout,
                                                      ControllerKind kind, double width) {
  Placement out;
  const double inner = std::max(width - 2 * pad, 0.0);
  const double left = pad;
  const double right = pad + inner;
  double y = pad;

  // Top row: the shoulder groups at the edges, the system row between them.
  out.leftMeter = QRectF(left, y, meterWidth, meterMark);
  out.rightMeter = QRectF(right - meterWidth, y, meterWidth, meterMark);
  out.keys[C::leftShoulder] = QRectF(left, y + meterMark + Space::xs, 56, 28);
  out.keys[C::rightShoulder] = QRectF(right - 56, y + meterMark + Space::xs, 56, 28);
  std::vector<C> system;
  for (C control : {C::options, C::home, C::share, C::menu}) {
    if (layout.has(control)) system.push_back(control);
  }
  // Four keys take 120 plus three gaps. The empty case stands apart because size() - 1 is unsigned
  // and would wrap to a huge width.
  double systemWidth = system.empty() ? 0 : system.size() * 30.0 + (system.size() - 1) * Space::xs;
  double x = left + (inner - systemWidth) / 2;
  for (C control : system) {
    out.keys[control] = QRectF(x, y + Space::xl, 30, 30);
    x += 30 + Space::xs;
  }
  // The row is as tall as its taller part: the meter with the shoulder key below it, 46 plus a
  // gap, or the system keys, which start Space::xl below the top.
  const double topHeight = std::max(meterMark + Space::xs + 28, system.empty() ? 0.0 : Space::xl + 30);
  y += topHeight + gap;

  // Middle row. Left column: a PlayStation pad has its d-pad above the stick.
  const double leftWidth = std::max(well, 3 * dpadKey);
  const double crossHeight = 3 * dpadKey + 4;
  // The cross is 90 wide and the well 84, so the cross sets the column's width and its left key
  // touches the left edge.
  const double leftCentre = left + leftWidth / 2;
  const bool dpadFirst = kind == ControllerKind::playstation;
  // Cross and well swap places by kind; both orders fill the same height, so the kind never alters
  // the size.
  const double crossTop = dpadFirst ? y : y + wellColumn + gap;
  const double wellTop = dpadFirst ? y + crossHeight + gap : y;
  out.leftWell = QRectF(leftCentre - well / 2, wellTop, well, well);
  out.keys[C::dpadUp] = QRectF(leftCentre - dpadKey / 2, crossTop, dpadKey, dpadKey);
  out.keys[C::dpadLeft] = QRectF(leftCentre - 1.5 * dpadKey, crossTop + dpadKey + 2, dpadKey, dpadKey);
  out.keys[C::dpadRight] = QRectF(leftCentre + 0.5 * dpadKey, crossTop + dpadKey + 2, dpadKey, dpadKey);
  out.keys[C::dpadDown] = QRectF(leftCentre - dpadKey / 2, crossTop + 2 * dpadKey + 4, dpadKey, dpadKey);
  out.keys[C::leftStick] = out.leftWell;

  // Right column: the face diamond above the right stick.
  const double rightWidth = 3 * faceKey;
  const double rightCentre = right - rightWidth / 2;
  out.keys[C::y] = QRectF(rightCentre - faceKey / 2, y, faceKey, faceKey);
  out.keys[C::x] = QRectF(rightCentre - 1.5 * faceKey, y + faceKey + 2, faceKey, faceKey);
  out.keys[C::b] = QRectF(rightCentre + 0.5 * faceKey, y + faceKey + 2, faceKey, faceKey);
  out.keys[C::a] = QRectF(rightCentre - faceKey / 2, y + 2 * faceKey + 4, faceKey, faceKey);
  const double diamondHeight = 3 * faceKey + 4;
  out.rightWell = QRectF(rightCentre - well / 2, y + diamondHeight + gap, well, well);
  out.keys[C::rightStick] = out.rightWell;

  // Centre column: the touchpad, then the paddles.
  const double centre = left + leftWidth + (inner - leftWidth - rightWidth) / 2;
  double centreY = y + Space::l;
  if (layout.has(C::touchpad)) {
    out.keys[C::touchpad] = QRectF(centre - 42, centreY, 84, 32);
    // Without a touchpad the paddles move up into its place.
    centreY += 32 + Space::s;
  }
  std::vector<C> paddles;
  for (C control : {C::paddle1, C::paddle2, C::paddle3, C::paddle4}) {
    if (layout.has(control)) paddles.push_back(control);
  }
  double paddleWidth = paddles.empty() ? 0 : paddles.size() * 30.0 + (paddles.size() - 1) * Space::xs;
  x = centre - paddleWidth / 2;
  for (C control : paddles) {
    out.keys[control] = QRectF(x, centreY, 30, 24);
    x += 30 + Space::xs;
  }

  const double leftHeight = wellColumn + gap + crossHeight;
  const double rightHeight = diamondHeight + gap + wellColumn;
  // The right column, 106 + gap + 108, is taller than the left, 108 + gap + 94, so it sets the
  // height. The centre column is not counted and has to stay shorter.
  y += std::max(leftHeight, rightHeight) + pad;
  out.size = QSizeF(width, y);
  return out;
}

// Scales a position outside the unit circle back onto it, so a corner of (1, 1) gives about (23.3,
// -23.3) rather than (33, -33). y is negated because widget coordinates grow downwards. The reach
// of 33 plus the dot's radius of 9 is 42, half the well, so at full tilt the dot just touches the
// rim.
QPointF ControllerDiagram::dotOffset(const StickPosition& stick) {
  double x = stick.x;
  double y = stick.y;
  double length = std::sqrt(x * x + y * y);
  double k = length > 1 ? 1 / length : 1;
  return {x * 33 * k, -y * 33 * k};
}

// A value of 0.25 fills 20 of the 80; values outside 0 to 1 are clamped, so the fill stays within
// the track.
double ControllerDiagram::fillWidth(float value) {
  return std::clamp(static_cast<double>(value), 0.0, 1.0) * barWidth;
}

ControllerDiagram::ControllerDiagram(QWidget* parent) : QWidget(parent) {
  setObjectName("controllerDiagram");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  placement_ = place(layout_, controller_.kind, 552);
  setMinimumHeight(heightForWidth(552));
}

void ControllerDiagram::set(const ControllerInfo& controller, const ControllerLayout& layout,
                            const ControllerState& state, bool connected) {
  // Compared before the members are overwritten. A new state with the same shape then costs just a
  // repaint.
  bool shape = layout != layout_ || controller.kind != controller_.kind;
  controller_ = controller;
  layout_ = layout;
  // While the pad is gone every control shows released.
  state_ = connected ? state : ControllerState::neutral();
  connected_ = connected;
  setAccessibleName(QString::fromStdString(controller.name));
  if (shape) {
    placement_ = place(layout_, controller_.kind, std::max(width(), 1));
    // The places are fixed, so the height is too: nothing around it may squeeze the drawing.
    setMinimumHeight(heightForWidth(552));
    updateGeometry();
  }
  update();
}

QSize ControllerDiagram::sizeHint() const {
  return QSize(552, heightForWidth(552));
}

int ControllerDiagram::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(place(layout_, controller_.kind, width).size.height()));
}

void ControllerDiagram::resizeEvent(QResizeEvent*) {
  placement_ = place(layout_, controller_.kind, width());
}

void ControllerDiagram::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Stays set on the painter, so panel, keys and texts fade together.
  painter.setOpacity(drawnOpacity());
  const bool highContrast = Environment::of(this).highContrast();

  // The half-pixel inset puts a 1 wide outline on whole pixels. The height is the placement's, not
  // the widget's, so the panel ends with the drawing even in a taller widget.
  QRectF frame(0.5, 0.5, width() - 1, placement_.size.height() - 1);
  QPainterPath container;
  container.addRoundedRect(frame, Radius::xl, Radius::xl);
  painter.fillPath(container, qColor(Brand::canvasColor, 0.55));
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
  painter.drawPath(container);

  auto mark = [&](const QRectF& box, ControllerControl control, bool pressed, double size) {
    CouchGlyph glyph = layout_.glyph(control);
    QFont font = qFont(FontToken{labelSize(size), FontWeight::semibold, FontDesign::standard});
    QString text = QString::fromUtf8(ControllerControls::mark(control).data(),
                                     static_cast<int>(ControllerControls::mark(control).size()));
    // A long label shrinks to at most 0.6 of its size to fit.
    QFontMetricsF metrics(font);
    // In a key 30 wide the room is 26: a label 40 wide is scaled by 0.65, while one 60 wide stops
    // at 0.6 and runs past the room.
    double room = box.width() - 4;
    if (metrics.horizontalAdvance(text) > room) {
      double scale = std::max(0.6, room / metrics.horizontalAdvance(text));
      font.setPixelSize(std::max(1, static_cast<int>(labelSize(size) * scale)));
    }
    painter.setFont(font);
    painter.setPen(pressed ? qColor(Brand::canvasColor) : cream(0.9));
    painter.drawText(box, Qt::AlignCenter, text);
  };

  auto key = [&](ControllerControl control) {
    auto found = placement_.keys.find(control);
    if (found == placement_.keys.end()) return;
    const QRectF& box = found->second;
    bool pressed = state_.isPressed(control);
    Key shape = keyOf(control);
    double radius = shape.round ? std::min(box.width(), box.height()) / 2 : Radius::m;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, pressed ? qColor(Brand::creamColor) : cream(0.05));
    // A pressed key needs no outline: its full cream fill shows the state, and mark switches to
    // the canvas colour to stand out on it.
    if (!pressed) {
      painter.setPen(QPen(cream(highContrast ? 0.55 : 0.18), highContrast ? 1.5 : 1));
      painter.drawPath(path);
    }
    mark(box, control, pressed, 0.62 * std::min(box.width(), box.height()));
  };

  // The stick entries of keys are left out here, as stick draws them as wells further down.
  for (C control : {C::leftShoulder, C::rightShoulder, C::options, C::home, C::share, C::menu,
                    C::dpadUp, C::dpadDown, C::dpadLeft, C::dpadRight, C::y, C::x, C::b, C::a,
                    C::touchpad, C::paddle1, C::paddle2, C::paddle3, C::paddle4}) {
    key(control);
  }

  auto meter = [&](const QRectF& box, ControllerControl control, bool leading) {
    QRectF glyphBox(leading ? box.left() : box.right() - meterMark, box.top(), meterMark, meterMark);
    mark(glyphBox, control, false, meterMark);
    double barX = leading ? glyphBox.right() + Space::xs : glyphBox.left() - Space::xs - barWidth;
    QRectF bar(barX, box.center().y() - barHeight / 2, barWidth, barHeight);
    QPainterPath track;
    track.addRoundedRect(bar, barHeight / 2, barHeight / 2);
    painter.fillPath(track, cream(0.08));
    double fill = fillWidth(state_.value(control));
    if (fill > 0) {
      // The right meter is mirrored: its fill grows from the right, next to its mark, towards the
      // centre. Half a pull covers 40, starting at bar.right() - 40.
      QRectF filled = leading ? QRectF(bar.left(), bar.top(), fill, barHeight)
                              : QRectF(bar.right() - fill, bar.top(), fill, barHeight);
      QPainterPath fillPath;
      fillPath.addRoundedRect(filled, barHeight / 2, barHeight / 2);
      painter.fillPath(fillPath, qColor(Brand::creamColor));
    }
    // Drawn after the fill so that the outline stays visible over it.
    if (highContrast) {
      painter.setPen(QPen(cream(0.55), 1));
      painter.drawPath(track);
    }
    double textX = leading ? bar.right() + Space::xs : bar.left() - Space::xs - percentWidth;
    painter.setFont(qFont(Brand::smallFont));
    painter.setPen(qColor(Brand::stoneColor));
    painter.drawText(QRectF(textX, box.top(), percentWidth, box.height()),
                     (leading ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     QString::fromStdString(state_.text(control)));
  };
  meter(placement_.leftMeter, C::leftTrigger, true);
  meter(placement_.rightMeter, C::rightTrigger, false);

  auto stick = [&](const QRectF& box, ControllerControl control, const StickPosition& position) {
    bool pressed = state_.isPressed(control);
    painter.setBrush(cream(pressed ? 0.16 : 0.04));
    painter.setPen(pressed ? QPen(cream(0.9), 2)
                           : QPen(cream(highContrast ? 0.55 : 0.18), 1));
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    QColor line = qColor(Color::hairline(true, highContrast));
    painter.fillRect(QRectF(box.center().x() - 0.5, box.center().y() - 32, 1, 64), line);
    painter.fillRect(QRectF(box.center().x() - 32, box.center().y() - 0.5, 64, 1), line);
    QPointF dot = box.center() + dotOffset(position);
    // The pen is still the rim's, so without this the dot would get an outline too.
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::creamColor));
    painter.drawEllipse(dot, 9, 9);
    // Twice the mark's width leaves the label a room of 32 instead of 14, so a longer one shrinks
    // less.
    QRectF under(box.center().x() - meterMark, box.bottom() + 6, 2 * meterMark, meterMark);
    mark(under, control, false, meterMark);
  };
  stick(placement_.leftWell, C::leftStick, state_.leftStick);
  stick(placement_.rightWell, C::rightStick, state_.rightStick);
}

}  // namespace ombrel
