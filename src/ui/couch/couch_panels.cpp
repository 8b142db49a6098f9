/*
 * Measures and paints couch mode's cards: menu, quit question, TV card, game settings, run
 * question and launch progress. Where text can wrap, a painter first adds up the content height,
 * then paintCard centres the card and returns the area inside its padding, and drawing walks down
 * that area with a running y. The sum and the walk must use the same fonts, widths and gaps, or
 * the content no longer fits the card. Nothing is kept between paints: the painters with rows take
 * the focused row and hand back the boxes drawn, which hold for that size and focus.
 */
#include "ui/couch/couch_panels.h"

#include <QPainterPath>
#include <algorithm>

#include "base/brand.h"
#include "compat/player_reports.h"
#include "controllers/couch_reducer.h"
#include "core/localizer.h"
#include "ui/game/run_question_copy.h"
#include "ui/kit/changed_tag.h"
#include "ui/kit/scope_tag.h"
#include "ui/kit/symbols.h"
#include "ui/kit/tokens.h"

namespace ombrel::CouchPanels {

namespace {

QColor cream(double opacity = 1) { return qColor(Brand::creamColor, opacity); }
QFont font(double size, FontWeight weight = FontWeight::regular,
           FontDesign design = FontDesign::standard) {
  return qFont(FontToken{size, weight, design});
}
QString text(const std::string& value) { return QString::fromStdString(value); }

// The height a wrapped text takes at a width.
double wrapped(const QFont& f, const std::string& value, double width) {
  return QFontMetricsF(f).boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap, text(value)).height();
}

// Draws with the height wrapped gives and returns it, so a caller can move its y on by just what
// it reserved, provided font, text and width are the same. The painter keeps the font and pen set
// here, which paintTV relies on when it records the text just drawn.
double drawWrapped(QPainter& painter, const QFont& f, const QColor& colour, const std::string& value,
                   double x, double y, double width) {
  double h = wrapped(f, value, width);
  painter.setFont(f);
  painter.setPen(colour);
  painter.drawText(QRectF(x, y, width, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text(value));
  return h;
}

}  // namespace

// Centres the card in the area and returns the box inside its padding. A width of 700 asked for in
// an area 600 wide becomes 568, which leaves 16 on either side; callers that wrap text repeat this
// minimum, less the padding, to measure at the width they will get. The height is not limited by
// the area: it is the content height plus the padding above and below.
QRectF paintCard(QPainter& painter, const QRectF& area, double width, double contentHeight,
                 bool highContrast) {
  width = std::min(width, area.width() - 32);
  double height = contentHeight + 2 * Space::xl;
  QRectF card(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
  // The shadow under the card.
  for (int i = 1; i <= 8; ++i) {
    // Eight translucent shapes make a soft edge: the largest reaches 16 beyond the card's sides,
    // level with its top and 32 below it. They overlap at 0.05 opacity, so the shadow is darkest
    // near the card and thins outwards. They come before the card, which then covers their middle.
    QPainterPath shadow;
    shadow.addRoundedRect(card.adjusted(-i * 2, -i * 2 + 16, i * 2, i * 2 + 16), 16 + i * 2, 16 + i * 2);
    painter.fillPath(shadow, qColor(Brand::canvasColor, 0.5 / 10));
  }
  QPainterPath shape;
  shape.addRoundedRect(card, 16, 16);
  painter.fillPath(shape, qColor(Brand::panelColor));
  painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
  return card.adjusted(Space::xl, Space::xl, -Space::xl, -Space::xl);
}

// Focus shows as a filled shape with canvas-coloured text in a heavier weight, so the outline
// matters just for a row without it: the quit buttons ask for one, menu rows do not. A title too
// long for the row ends in an ellipsis, measured in the font just set because the weight changes
// the width.
void paintRow(QPainter& painter, const QRectF& row, const std::string& title, bool focused,
              bool outlined, bool highContrast) {
  QPainterPath shape;
  shape.addRoundedRect(row, 12, 12);
  if (focused) painter.fillPath(shape, cream(0.94));
  if (!focused && outlined) {
    painter.setPen(QPen(cream(highContrast ? 0.55 : 0.2), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  painter.setPen(focused ? qColor(Brand::canvasColor) : cream());
  painter.setFont(font(17, focused ? FontWeight::semibold : FontWeight::medium));
  painter.drawText(row.adjusted(Space::m, 0, -Space::m, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(text(title), Qt::ElideRight, row.width() - 32));
}

std::vector<QRectF> paintMenu(QPainter& painter, const QRectF& area, int row, bool highContrast) {
  // Four rows and the three gaps between them; another menu row needs this sum changed too.
  double content = 4 * rowHeight + 3 * Space::xxs;
  QRectF inner = paintCard(painter, area, menuWidth, content, highContrast);
  std::vector<QRectF> rows;
  for (CouchMenuRow each : CouchMenuRows::allCases) {
    // The enum's value gives both the place of the row and the match with the focused one, while
    // the boxes are returned in the order of allCases.
    int index = static_cast<int>(each);
    QRectF box(inner.left(), inner.top() + index * (rowHeight + Space::xxs), inner.width(), rowHeight);
    paintRow(painter, box, CouchMenuRows::title(each), index == row, false, highContrast);
    rows.push_back(box);
  }
  return rows;
}

std::vector<QRectF> paintQuit(QPainter& painter, const QRectF& area, const std::string& reason,
                              int row, bool highContrast) {
  double width = std::min(quitWidth, area.width() - 32) - 2 * Space::xl;
  QFont titleFont = font(28, FontWeight::semibold, FontDesign::serif);
  QFont body = font(15);
  std::string title = localized("Quit %@?", "The app's name", {std::string(Brand::name)});
  double content = wrapped(titleFont, title, width) + Space::xs + wrapped(body, reason, width) +
                   Space::l + rowHeight;
  QRectF inner = paintCard(painter, area, quitWidth, content, highContrast);
  double y = inner.top();
  y += drawWrapped(painter, titleFont, cream(), title, inner.left(), y, inner.width()) + Space::xs;
  y += drawWrapped(painter, body, qColor(Brand::stoneColor), reason, inner.left(), y, inner.width()) +
       Space::l;
  // The buttons share what one gap leaves. Row 0 is Cancel and row 1 Quit, the same order as the
  // boxes returned.
  double half = (inner.width() - Space::s) / 2;
  QRectF cancel(inner.left(), y, half, rowHeight);
  QRectF quit(inner.left() + half + Space::s, y, half, rowHeight);
  paintRow(painter, cancel, localized("Cancel"), row == 0, true, highContrast);
  paintRow(painter, quit, localized("Quit"), row == 1, true, highContrast);
  return {cancel, quit};
}

std::string displaysSettingsTip() {
  return localized(
      "Opens your desktop’s display settings, where you arrange, mirror and choose the main "
      "display.");
}

std::string testControllerTip() {
  return localized("Opens Test your controller. Close it with the mouse or the keyboard.");
}

std::string streamingHelp(const std::optional<std::string>& topicTitle) {
  // An empty title counts as none, so the sentence is not left with a hole where the topic's name
  // belongs.
  if (!topicTitle || topicTitle->empty()) return TVCopy::streaming();
  return localized("Streaming or sharing your game? Read %@ in Help.", "A help topic's title",
                   {*topicTitle});
}

std::string displaySymbol(const TVDisplay& display) {
  // Built-in is tested first, so a laptop's own screen keeps its symbol even while mirrored.
  if (display.builtIn) return "laptopcomputer";
  return display.mirrors ? "rectangle.on.rectangle" : "tv";
}

// Lays out the title and intro, two columns side by side, the choice rows and the help line,
// measuring first and drawing after. While it draws it also collects what it drew: items for
// accessibility, symbols, badges, and texts with their type. Those records use the same boxes as
// the paint, so a change to one drawn part has to be made in its record too. The columns have
// cursors of their own, ly and ry, which both start at the y under the intro.
TVCardParts paintTV(QPainter& painter, const QRectF& area, const std::vector<TVDisplay>& displays,
                    std::optional<std::uint32_t> couchDisplay,
                    const std::vector<ControllerInfo>& pads, const std::vector<TVRow>& rows,
                    int row, const std::string& helpLine, bool highContrast) {
  using Item = CouchAccessibleItem;
  std::vector<Item> items;
  // Appends one element with its box. Callers that need a target, index or selection set it on
  // items.back() straight afterwards, so nothing may be appended in between.
  auto note = [&items](Item::Kind kind, const std::string& name, const QRectF& at,
                       const std::string& description = {}) {
    Item item;
    item.kind = kind;
    item.name = text(name);
    item.description = text(description);
    item.rect = at;
    items.push_back(std::move(item));
  };
  std::vector<TVCardParts::Mark> marks;
  auto mark = [&painter, &marks](const std::string& symbol, const QRectF& box, double size,
                                 const QColor& colour) {
    painter.setPen(colour);
    Symbols::draw(painter, symbol, box, size);
    marks.push_back({symbol, box});
  };
  std::vector<TVCardParts::Badge> badgeParts;
  std::vector<TVCardParts::Text> texts;
  // Each text drawn is kept with the type it was drawn in.
  auto said = [&painter, &texts](const std::string& words) {
    texts.push_back({words, painter.font(), painter.pen().color()});
  };
  auto sayWrapped = [&](const QFont& f, const QColor& colour, const std::string& words, double x,
                        double at, double w) {
    // The text is recorded after it is drawn, since said reads the font and pen that drawWrapped
    // left on the painter. Empty words leave no record.
    const double h = drawWrapped(painter, f, colour, words, x, at, w);
    if (!words.empty()) said(words);
    return h;
  };
  double width = std::min(tvWidth, area.width() - 32) - 2 * Space::xl;
  QFont titleFont = font(30, FontWeight::semibold, FontDesign::serif);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  QFont body = font(15);
  QFont heading = font(13, FontWeight::semibold);
  QFont detail = font(13);
  // The how-to's title and sentence, the setup's sentence and the no-controller line.
  const QFont itemTitle = font(17, FontWeight::semibold);
  const QFont sentence = font(14);
  std::optional<TVSetup> setup = TVSetup::of(displays);
  std::string setupText = setup ? setup->text() : std::string();
  const double left = 340;
  const double right = width - left - Space::l;
  // The symbols' column beside the texts they stand for.
  constexpr double markWidth = 24;
  constexpr double markGap = Space::s;
  const double cableText = left - markWidth - markGap;
  double leftHeight = 20 + wrapped(itemTitle, TVCopy::cableTitle(), cableText) + Space::xxs +
                      wrapped(sentence, TVCopy::cableBody(), cableText);
  // Badges and the settings button only mean something with a second display.
  const bool several = displays.size() >= 2;
  // A display's name, then its detail and badges under it.
  constexpr double nameHeight = 22;
  constexpr double badgeHeight = 24;
  constexpr double displayHeight = nameHeight + Space::xxs + badgeHeight + Space::xs;
  const double rowText = right - markWidth - markGap;
  // Heading, displays, setup sentence, settings button, second heading and controllers, in the
  // order they are drawn. The sentence is measured beside a symbol's column although it spans the
  // full column when there is no warning, so it then needs no more height than reserved. One
  // controller slot is kept even with none connected: no pads and one pad both give 36, three give
  // 108.
  double rightHeight = 20 + displays.size() * displayHeight + wrapped(sentence, setupText, rowText) + Space::s +
                       (several ? 30 + Space::s : 0) + 20 +
                       std::max<std::size_t>(pads.size(), 1) * 36.0;
  QFont helpFont = font(13);
  const double helpHeight = QFontMetricsF(helpFont).height() + 2 * Space::xs;
  // The two columns stand side by side, so the taller one counts: 200 and 260 add 260. The 36 is
  // the title's box, the 1 the line above the choice rows.
  double content = 36 + wrapped(body, TVCopy::intro(), width) + Space::l +
                   std::max(leftHeight, rightHeight) + Space::l + 1 + Space::m +
                   rows.size() * (rowHeight + Space::xxs) + Space::m + helpHeight;
  QRectF inner = paintCard(painter, area, tvWidth, content, highContrast);
  double y = inner.top();
  painter.setFont(titleFont);
  painter.setPen(cream());
  const QRectF titleBox(inner.left(), y, inner.width(), 36);
  painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, text(TVCopy::title()));
  said(TVCopy::title());
  note(Item::Kind::heading, TVCopy::title(), titleBox);
  y += 36;
  const double introHeight =
      sayWrapped(body, qColor(Brand::stoneColor), TVCopy::intro(), inner.left(), y, inner.width());
  note(Item::Kind::text, TVCopy::intro(), QRectF(inner.left(), y, inner.width(), introHeight));
  y += introHeight + Space::l;

  // Connect: Linux has no AirPlay sender, so only the cable.
  double ly = y;
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  const QRectF connectBox(inner.left(), ly, left, 20);
  painter.drawText(connectBox, Qt::AlignLeft | Qt::AlignVCenter, text(localized("Connect")));
  said(localized("Connect"));
  note(Item::Kind::heading, localized("Connect"), connectBox);
  ly += 20;
  const double cableTop = ly;
  mark("cable.connector", QRectF(inner.left(), ly, markWidth, 22), 17, cream());
  const double cableLeft = inner.left() + markWidth + markGap;
  ly += sayWrapped(itemTitle, cream(), TVCopy::cableTitle(), cableLeft, ly, cableText) + Space::xxs;
  ly += sayWrapped(sentence, qColor(Brand::stoneColor), TVCopy::cableBody(), cableLeft, ly, cableText);
  note(Item::Kind::text, TVCopy::cableTitle(), QRectF(inner.left(), cableTop, left, ly - cableTop),
       TVCopy::cableBody());

  // Displays and controllers.
  double rx = inner.left() + left + Space::l;
  double ry = y;
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  const QRectF displaysBox(rx, ry, right, 20);
  painter.drawText(displaysBox, Qt::AlignLeft | Qt::AlignVCenter, text(localized("Displays")));
  said(localized("Displays"));
  note(Item::Kind::heading, localized("Displays"), displaysBox);
  ry += 20;
  const QFont nameFont = font(16, FontWeight::medium);
  const QFont badgeFont = font(12, FontWeight::medium);
  for (const TVDisplay& display : displays) {
    mark(displaySymbol(display), QRectF(rx, ry, markWidth, nameHeight), 15,
         qColor(Brand::stoneColor));
    const double tx = rx + markWidth + markGap;
    std::string name = display.name;
    struct Shown {
      std::string label;
      bool dot = false;
    };
    std::vector<Shown> badges;
    // One display can carry several badges at once, such as the main display that couch mode is
    // also on. When couchDisplay is none, no display is marked as holding it.
    if (several) {
      if (display.main) badges.push_back({localized("Games open here"), true});
      if (display.mirrors) badges.push_back({localized("Mirrored")});
      if (couchDisplay && *couchDisplay == display.id)
        badges.push_back({localized("Couch Mode is here")});
    }
    painter.setFont(nameFont);
    painter.setPen(cream());
    painter.drawText(QRectF(tx, ry, rowText, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(text(name), Qt::ElideRight, rowText));
    said(name);
    // Under the name: the detail, then the badges, on one line.
    const double line = ry + nameHeight + Space::xxs;
    double bx = tx;
    const std::string shownDetail = display.detail();
    if (!shownDetail.empty()) {
      painter.setFont(detail);
      painter.setPen(qColor(Brand::stoneColor));
      const double detailWidth = QFontMetricsF(detail).horizontalAdvance(text(shownDetail));
      painter.drawText(QRectF(bx, line, detailWidth + 1, badgeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       text(shownDetail));
      said(shownDetail);
      bx += detailWidth + Space::xxs + Space::xs;
    }
    for (const Shown& badge : badges) {
      constexpr double dotSize = 7;
      constexpr double dotGap = 6;
      const double labelWidth = QFontMetricsF(badgeFont).horizontalAdvance(text(badge.label));
      // Padding of 10 at either end, then the dot and its gap if there is one: a label 100 wide
      // gives 20 + 13 + 100 = 133 with the dot and 120 without.
      const double bw = 2 * 10 + (badge.dot ? dotSize + dotGap : 0) + labelWidth;
      const QRectF capsule(bx, line, bw, badgeHeight);
      painter.setPen(QPen(qColor(Color::hairline(true, highContrast)), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), badgeHeight / 2, badgeHeight / 2);
      double lx = capsule.left() + 10;
      std::optional<QRectF> dot;
      if (badge.dot) {
        dot = QRectF(lx, capsule.center().y() - dotSize / 2, dotSize, dotSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColor(Brand::vineColor));
        painter.drawEllipse(*dot);
        painter.setBrush(Qt::NoBrush);
        lx += dotSize + dotGap;
      }
      painter.setFont(badgeFont);
      painter.setPen(qColor(Brand::stoneColor));
      painter.drawText(QRectF(lx, line, labelWidth + 1, badgeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       text(badge.label));
      said(badge.label);
      badgeParts.push_back({badge.label, capsule, dot});
      bx += bw + Space::xs;
    }
    // One element: the name, then what the row says of it.
    std::string spoken = name;
    // A main display named TV that couch mode is on reads as "TV, Games open here, Couch Mode is
    // here", with its detail as the description. The badges get no elements of their own.
    for (const Shown& part : badges) spoken += ", " + part.label;
    note(Item::Kind::text, spoken, QRectF(rx, ry, right, nameHeight + Space::xxs + badgeHeight),
         shownDetail);
    ry += displayHeight;
  }
  const bool extended = setup && setup->isExtended();
  QColor noteColour = extended ? cream() : qColor(Brand::stoneColor);
  // The extended setup's warning stands before its sentence.
  const double noteLeft = extended ? rx + markWidth + Space::xs : rx;
  if (extended)
    mark("exclamationmark.triangle", QRectF(rx, ry, markWidth, QFontMetricsF(sentence).height()), 13,
         qColor(Color::foil));
  // The width shrinks by as much as the warning symbol pushes the text right, so both variants end
  // at the column's right edge.
  const double setupHeight =
      sayWrapped(sentence, noteColour, setupText, noteLeft, ry, right - (noteLeft - rx));
  if (!setupText.empty()) note(Item::Kind::text, setupText, QRectF(noteLeft, ry, right - (noteLeft - rx), setupHeight));
  ry += setupHeight + Space::s;
  std::optional<QRectF> displaysSettings;
  // The button's height and gap are added here under the same condition as in rightHeight; the two
  // have to change together.
  if (several) {
    QFont buttonFont = font(13, FontWeight::medium);
    const std::string label = localized("Displays Settings…");
    QRectF button(rx, ry, QFontMetricsF(buttonFont).horizontalAdvance(text(label)) + 2 * Space::m, 30);
    painter.setPen(QPen(cream(0.3), 1));
    painter.setBrush(cream(0.04));
    painter.drawRoundedRect(button, 8, 8);
    painter.setFont(buttonFont);
    painter.setPen(cream());
    painter.drawText(button, Qt::AlignCenter, text(label));
    said(label);
    displaysSettings = button;
    note(Item::Kind::button, label, button, displaysSettingsTip());
    items.back().target = Item::Target::displaysSettings;
    ry += 30 + Space::s;
  }
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  const QRectF controllersBox(rx, ry, right, 20);
  painter.drawText(controllersBox, Qt::AlignLeft | Qt::AlignVCenter, text(localized("Controllers")));
  said(localized("Controllers"));
  note(Item::Kind::heading, localized("Controllers"), controllersBox);
  ry += 20;
  std::vector<QRectF> tests;
  if (pads.empty()) {
    const double h =
        sayWrapped(sentence, qColor(Brand::stoneColor), TVCopy::noController(), rx, ry + 8, right);
    note(Item::Kind::text, TVCopy::noController(), QRectF(rx, ry + 8, right, h));
  }
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const ControllerInfo& pad = pads[i];
    mark("gamecontroller", QRectF(rx, ry, markWidth, 36), 15, qColor(Brand::stoneColor));
    painter.setFont(nameFont);
    painter.setPen(pad.battery && pad.battery->isLow() ? qColor(Color::danger) : cream());
    const QRectF label(rx + markWidth + markGap, ry, right - 90 - markWidth - markGap, 36);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text(pad.labelWithBattery()));
    said(pad.labelWithBattery());
    note(Item::Kind::text, pad.voiceOverLabel(), label);
    // The button fills the last 80 of the column, 30 high with 3 above and below in the 36 of its
    // row. The label gave up 90, which leaves 10 between them.
    QRectF test(rx + right - 80, ry + 3, 80, 30);
    painter.setPen(QPen(cream(0.3), 1));
    painter.setBrush(cream(0.04));
    painter.drawRoundedRect(test, 8, 8);
    painter.setFont(font(13, FontWeight::medium));
    painter.setPen(cream());
    painter.drawText(test, Qt::AlignCenter, text(localized("Test…")));
    said(localized("Test…"));
    note(Item::Kind::button, localized("Test…"), test, testControllerTip());
    items.back().target = Item::Target::testController;
    items.back().index = static_cast<int>(i);
    tests.push_back(test);
    ry += 36;
  }

  // y has stood still at the top of the columns while ly and ry moved; this takes it past the
  // taller one by the measured heights.
  y += std::max(leftHeight, rightHeight) + Space::l;
  painter.fillRect(QRectF(inner.left(), y, inner.width(), 1), qColor(Color::hairline(false, highContrast)));
  y += 1 + Space::m;
  std::vector<QRectF> boxes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QRectF box(inner.left(), y, inner.width(), rowHeight);
    const bool focused = static_cast<int>(i) == row;
    paintRow(painter, box, rows[i].title(), focused, false, highContrast);
    note(Item::Kind::button, rows[i].title(), box);
    items.back().target = Item::Target::panelRow;
    items.back().index = static_cast<int>(i);
    items.back().selected = focused;
    boxes.push_back(box);
    y += rowHeight + Space::xxs;
  }
  // The Test boxes follow the choice rows in one list: with two rows and two pads, boxes 0 and 1
  // are rows, 2 and 3 the tests. The help line has its own field, so the focus index rows.size()
  // must not be looked up here.
  boxes.insert(boxes.end(), tests.begin(), tests.end());
  // The loop left a gap after the last row; taking it back puts the help line Space::m under that
  // row.
  y += Space::m - Space::xxs;
  // The help line is the card's last row: the pad and the arrows reach it, and it shows a
  // ring while it has the couch focus.
  const bool helpFocused = row == static_cast<int>(rows.size());
  const QString help = text(helpLine);
  // The box is as wide as its text with padding but no wider than the card's inside. The same
  // padding comes off again when the text is shortened, so a long line ends in an ellipsis within
  // the ring.
  const double helpWidth =
      std::min(QFontMetricsF(helpFont).horizontalAdvance(help) + 2 * Space::s, inner.width());
  QRectF helpBox(inner.center().x() - helpWidth / 2, y, helpWidth, helpHeight);
  if (helpFocused) {
    painter.setPen(QPen(cream(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(helpBox.adjusted(1, 1, -1, -1), helpHeight / 2, helpHeight / 2);
  }
  painter.setFont(helpFont);
  painter.setPen(helpFocused ? cream() : qColor(TextLevel::tertiaryColor(highContrast)));
  painter.drawText(helpBox, Qt::AlignCenter,
                   QFontMetricsF(helpFont).elidedText(help, Qt::ElideRight, helpWidth - 2 * Space::s));
  said(helpLine);
  note(Item::Kind::button, helpLine, helpBox);
  items.back().target = Item::Target::streamingHelp;
  items.back().selected = helpFocused;
  // Filled by position, so the order has to match the fields of TVCardParts. The accessible items
  // were appended from the title down to the help line and are handed over in that order.
  return {boxes, displaysSettings, helpBox, std::move(items), std::move(marks),
          std::move(badgeParts), std::move(texts)};
}

namespace {

// The fonts of a settings row in one place, because settingRowHeight measures with them and
// paintSettingRow draws with them; a size changed for one but not the other would make the rows
// overlap or leave gaps.
struct SettingRowText {
  QFont title = font(17, FontWeight::medium);
  QFont value = font(17, FontWeight::semibold);
  QFont explanation = font(14);
  QFont note = font(13);
};

// A row's height: its line, and when focused its explanation and scope note under it.
double settingRowHeight(const SettingRowText& fonts, const CouchSettings::Row& row, bool focused,
                        double width) {
  double height = 2 * Space::s + QFontMetricsF(fonts.value).height();
  if (!focused) return height;
  double inner = width - 2 * Space::m;
  // The 6 before the explanation and the 2 before the scope note are the gaps paintSettingRow
  // draws. If the scope has no note text, its height and gap both drop out.
  height += 6 + wrapped(fonts.explanation, row.explanation, inner);
  if (std::optional<std::string> note = ScopeTag::text(row.scope)) {
    height += 2 + wrapped(fonts.note, *note, inner);
  }
  return height;
}

// Draws the line from both ends: value and arrows first from the right, then the title in the room
// they leave, then the experimental tag if it still fits. A long title therefore gives way to the
// value. A focused row adds its explanation and scope note below.
void paintSettingRow(QPainter& painter, const SettingRowText& fonts, const QRectF& box,
                     const CouchSettings::Row& row, bool focused, bool highContrast) {
  painter.save();
  // Half opacity dims the whole of a read-only row, its focus ring included; the save and restore
  // around it keep that from reaching the next row.
  if (row.readOnly) painter.setOpacity(0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  if (focused) {
    painter.fillPath(shape, cream(0.08));
    painter.setPen(QPen(cream(0.7), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
  }
  const QRectF inner = box.adjusted(Space::m, Space::s, -Space::m, -Space::s);
  const double lineHeight = QFontMetricsF(fonts.value).height();
  const QRectF line(inner.left(), inner.top(), inner.width(), lineHeight);
  // The value and its arrows from the trailing edge.
  const bool offValue = row.value == localized("Off");
  // Moves left as parts are placed. With arrows and a value 60 wide it ends 16 + 60 + 16 = 92 plus
  // two small gaps from the edge; without arrows, 60.
  double right = line.right();
  const bool arrows = row.showsArrows(focused);
  const double chevron = 16;
  if (arrows) {
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "chevron.right", QRectF(right - chevron, line.top(), chevron, lineHeight), 12);
    right -= chevron + Space::xs;
  }
  double valueWidth = QFontMetricsF(fonts.value).horizontalAdvance(text(row.value));
  painter.setFont(fonts.value);
  painter.setPen(offValue ? qColor(Brand::stoneColor) : cream());
  painter.drawText(QRectF(right - valueWidth, line.top(), valueWidth, lineHeight),
                   Qt::AlignRight | Qt::AlignVCenter, text(row.value));
  right -= valueWidth;
  if (arrows) {
    right -= Space::xs + chevron;
    painter.setPen(qColor(Brand::stoneColor));
    Symbols::draw(painter, "chevron.left", QRectF(right, line.top(), chevron, lineHeight), 12);
  }
  // The title and the experimental tag from the leading edge, within what the value leaves.
  double room = right - Space::m - line.left();
  painter.setFont(fonts.title);
  painter.setPen(cream());
  QFontMetricsF titleMetrics(fonts.title);
  QString title = titleMetrics.elidedText(text(row.title), Qt::ElideRight, std::max(0.0, room));
  double titleWidth = titleMetrics.horizontalAdvance(title);
  painter.drawText(QRectF(line.left(), line.top(), titleWidth + 1, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
  if (row.experimental) {
    QFont tag = qFont(TextStep::bodyDense.font(FontWeight::medium));
    QString word = text(ExperimentalTag::title());
    double w = QFontMetricsF(tag).horizontalAdvance(word);
    // The tag is left out when it would run into the space before the value; it is not shortened.
    if (line.left() + titleWidth + Space::s + w <= right - Space::m) {
      painter.setFont(tag);
      painter.setPen(qColor(Color::foil));
      painter.drawText(QRectF(line.left() + titleWidth + Space::s, line.top(), w + 1, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, word);
    }
  }
  if (focused) {
    double y = line.bottom() + 6;
    y += drawWrapped(painter, fonts.explanation, qColor(Brand::stoneColor), row.explanation,
                     inner.left(), y, inner.width());
    if (std::optional<std::string> note = ScopeTag::text(row.scope)) {
      drawWrapped(painter, fonts.note, qColor(TextLevel::tertiaryColor(highContrast)), *note,
                  inner.left(), y + 2, inner.width());
    }
  }
  painter.restore();
}

}  // namespace

// Shrinks the title a step at a time until it fits: one that fits at 27 is measured at 30, 29, 28
// and 27. The loop ends at 21 even if the text is still too wide, and paintSettings then shortens
// it with an ellipsis.
QFont settingsTitleFont(const std::string& title, double width) {
  QFont f = font(30, FontWeight::semibold, FontDesign::serif);
  f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  double size = 30;
  while (size > 21 && QFontMetricsF(f).horizontalAdvance(text(title)) > width) {
    size = std::max(21.0, size - 1);
    f.setPixelSize(static_cast<int>(size));
  }
  return f;
}

// Adds up title, subtitle, optional running note, rows and footer, draws them in that order and
// returns one box per row in the order of rows. The focused row is taller than it would be at
// rest, so moving the focus can change the card's height and move the boxes; clicks need those of
// the latest paint.
std::vector<QRectF> paintSettings(QPainter& painter, const QRectF& area, const std::string& title,
                                  const std::vector<CouchSettings::Row>& rows, int row,
                                  bool running, bool highContrast) {
  const double width = std::min(settingsWidth, area.width() - 32) - 2 * Space::xl;
  const SettingRowText fonts;
  QFont titleFont = settingsTitleFont(title, width);
  QFont caption = font(15);
  QFont runningFont = font(14);
  QFont footer = font(13);
  const std::string subtitle = localized("Game Settings");
  const std::string runningNote = localized("Changes apply next time you press Play.");
  // Linux names the sheet's shortcut with Ctrl.
  const std::string more = localized("More settings: exit Couch Mode and press Ctrl+I.");
  const double titleHeight = QFontMetricsF(titleFont).height();
  const double captionHeight = QFontMetricsF(caption).height();
  const double runningHeight = QFontMetricsF(runningFont).height();
  double content = titleHeight + Space::xxs + captionHeight;
  if (running) content += Space::s + runningHeight;
  std::vector<double> heights;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    heights.push_back(settingRowHeight(fonts, rows[i], static_cast<int>(i) == row, width));
  }
  if (!rows.empty()) {
    content += Space::l;
    for (double h : heights) content += h;
    // Three rows have two gaps. The check for an empty list also keeps the unsigned size() - 1
    // from wrapping round.
    content += Space::xxs * static_cast<double>(rows.size() - 1);
  }
  content += Space::l + wrapped(footer, more, width);
  QRectF inner = paintCard(painter, area, settingsWidth, content, highContrast);
  double y = inner.top();
  painter.setFont(titleFont);
  painter.setPen(cream());
  painter.drawText(QRectF(inner.left(), y, inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(text(title), Qt::ElideRight, inner.width()));
  y += titleHeight + Space::xxs;
  painter.setFont(caption);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(inner.left(), y, inner.width(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   text(subtitle));
  y += captionHeight;
  if (running) {
    y += Space::s;
    double noteWidth = QFontMetricsF(runningFont).horizontalAdvance(text(runningNote));
    // The dot of 7, a space of 8 and the note are centred as one group: a note 200 wide makes 215,
    // and its text starts 15 in.
    double groupWidth = 7 + 8 + noteWidth;
    double x = inner.center().x() - groupWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(Brand::vineColor));
    painter.drawEllipse(QRectF(x, y + runningHeight / 2 - 3.5, 7, 7));
    painter.setFont(runningFont);
    painter.setPen(qColor(Brand::stoneColor));
    painter.drawText(QRectF(x + 15, y, noteWidth + 1, runningHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text(runningNote));
    y += runningHeight;
  }
  std::vector<QRectF> boxes;
  if (!rows.empty()) y += Space::l;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QRectF box(inner.left(), y, inner.width(), heights[i]);
    paintSettingRow(painter, fonts, box, rows[i], static_cast<int>(i) == row, highContrast);
    boxes.push_back(box);
    y += heights[i] + Space::xxs;
  }
  if (!rows.empty()) y -= Space::xxs;
  y += Space::l;
  drawWrapped(painter, footer, qColor(TextLevel::tertiaryColor(highContrast)), more, inner.left(), y,
              inner.width());
  return boxes;
}

// The play time picks between three forms. Without one, just the question is asked. A short run
// gets the title line and a wider gap of 24. A longer one gets the title line, a gap of 8 and a
// line on the time played. The answer rows and the footnote are the same in the three.
std::vector<QRectF> paintRunQuestion(QPainter& painter, const QRectF& area, const std::string& title,
                                     std::optional<double> played, int row, bool highContrast) {
  double width = std::min(runWidth, area.width() - 32) - 2 * Space::xl;
  QFont titleFont = font(28, FontWeight::semibold, FontDesign::serif);
  QFont body = font(15);
  bool isShort = played && RunQuestion::isShort(*played);
  std::string question = played ? RunQuestionCopy::titleLine(title, *played) : RunQuestionCopy::question(title);
  double gap = isShort ? 24 : 8;
  std::optional<std::string> playedLine;
  if (played && !isShort) playedLine = RunQuestionCopy::playedLine(title, *played);
  std::string footnote = RunQuestionCopy::oneTapNote();
  // Counts four answer rows, while the drawing loop runs to CouchRunRow::rowCount; the two numbers
  // have to agree.
  double content = wrapped(titleFont, question, width) + gap +
                   (playedLine ? wrapped(body, *playedLine, width) + Space::l : 0) +
                   4 * rowHeight + 3 * Space::xxs + Space::l + wrapped(font(13), footnote, width);
  QRectF inner = paintCard(painter, area, runWidth, content, highContrast);
  double y = inner.top();
  y += drawWrapped(painter, titleFont, cream(), question, inner.left(), y, inner.width()) + gap;
  if (playedLine) {
    y += drawWrapped(painter, body, qColor(Brand::stoneColor), *playedLine, inner.left(), y, inner.width()) +
         Space::l;
  }
  std::vector<QRectF> rows;
  for (int i = 0; i < CouchRunRow::rowCount; ++i) {
    QRectF box(inner.left(), y, inner.width(), rowHeight);
    std::optional<RunVerdict> verdict = CouchRunRow::verdict(i);
    paintRow(painter, box, verdict ? RunVerdicts::title(*verdict) : localized("Not Now"), i == row,
             false, highContrast);
    rows.push_back(box);
    y += rowHeight + Space::xxs;
  }
  y += Space::l - Space::xxs;
  drawWrapped(painter, font(13), qColor(TextLevel::tertiaryColor(highContrast)), footnote,
              inner.left(), y, inner.width());
  return rows;
}

// The step line starts as the general text and changes when progress says more: opening a store
// and preparing shaders are tested before waiting for the window, so that flag shows during
// neither. A null progress keeps "Starting…". Unlike the other cards, this one has no rows and
// returns no boxes.
void paintLaunchCard(QPainter& painter, const QRectF& area, const std::string& title,
                     const LaunchProgress* progress) {
  QFont titleFont = font(28, FontWeight::semibold, FontDesign::serif);
  QFont body = font(15);
  std::string step = localized("Starting…");
  if (progress) {
    if (const auto* store = std::get_if<LaunchProgress::Step::OpeningStore>(&progress->current.value)) {
      step = localized("Opening %@…", {}, {store::title(store->store)});
    } else if (std::holds_alternative<LaunchProgress::Step::PreparingShaders>(progress->current.value)) {
      step = localized("Preparing shaders…");
    } else if (progress->waitingForWindow) {
      step = localized("Waiting for the game’s window…");
    }
  }
  // The title's 36, a gap of 8 and 22 for the step make 66, and the step is drawn at 36 + 8 = 44.
  // Both are single lines, so nothing is measured first.
  QRectF inner = paintCard(painter, area, 520, 36 + 8 + 22, false);
  painter.setFont(titleFont);
  painter.setPen(cream());
  painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 36), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(text(title), Qt::ElideRight, inner.width()));
  painter.setFont(body);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(inner.left(), inner.top() + 44, inner.width(), 22),
                   Qt::AlignLeft | Qt::AlignVCenter, text(step));
}

}  // namespace ombrel::CouchPanels
