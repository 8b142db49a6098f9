#include "ui/couch/couch_panels.h"

#include <QPainterPath>
#include <algorithm>

#include "base/brand.h"
#include "compat/player_reports.h"
#include "controllers/couch_reducer.h"
#include "core/localizer.h"
#include "ui/game/run_question_copy.h"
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

double drawWrapped(QPainter& painter, const QFont& f, const QColor& colour, const std::string& value,
                   double x, double y, double width) {
  double h = wrapped(f, value, width);
  painter.setFont(f);
  painter.setPen(colour);
  painter.drawText(QRectF(x, y, width, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text(value));
  return h;
}

}  // namespace

QRectF paintCard(QPainter& painter, const QRectF& area, double width, double contentHeight,
                 bool highContrast) {
  width = std::min(width, area.width() - 32);
  double height = contentHeight + 2 * Space::xl;
  QRectF card(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
  // The shadow under the card.
  for (int i = 1; i <= 8; ++i) {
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
  double content = 4 * rowHeight + 3 * Space::xxs;
  QRectF inner = paintCard(painter, area, menuWidth, content, highContrast);
  std::vector<QRectF> rows;
  for (CouchMenuRow each : CouchMenuRows::allCases) {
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
  double half = (inner.width() - Space::s) / 2;
  QRectF cancel(inner.left(), y, half, rowHeight);
  QRectF quit(inner.left() + half + Space::s, y, half, rowHeight);
  paintRow(painter, cancel, localized("Cancel"), row == 0, true, highContrast);
  paintRow(painter, quit, localized("Quit"), row == 1, true, highContrast);
  return {cancel, quit};
}

std::vector<QRectF> paintTV(QPainter& painter, const QRectF& area,
                            const std::vector<TVDisplay>& displays,
                            std::optional<std::uint32_t> couchDisplay,
                            const std::vector<ControllerInfo>& pads, const std::vector<TVRow>& rows,
                            int row, bool highContrast) {
  double width = std::min(tvWidth, area.width() - 32) - 2 * Space::xl;
  QFont titleFont = font(28, FontWeight::semibold, FontDesign::serif);
  QFont body = font(15);
  QFont heading = font(13, FontWeight::semibold);
  QFont detail = font(13);
  std::optional<TVSetup> setup = TVSetup::of(displays);
  std::string setupText = setup ? setup->text() : std::string();
  const double left = 340;
  const double right = width - left - Space::l;
  double leftHeight = 20 + wrapped(body, TVCopy::cableTitle(), left) + wrapped(detail, TVCopy::cableBody(), left);
  double rightHeight = 20 + displays.size() * 44.0 + wrapped(detail, setupText, right) + Space::s + 20 +
                       std::max<std::size_t>(pads.size(), 1) * 36.0;
  double content = 36 + wrapped(body, TVCopy::intro(), width) + Space::l +
                   std::max(leftHeight, rightHeight) + Space::l + 1 + Space::m +
                   rows.size() * (rowHeight + Space::xxs);
  QRectF inner = paintCard(painter, area, tvWidth, content, highContrast);
  double y = inner.top();
  painter.setFont(titleFont);
  painter.setPen(cream());
  painter.drawText(QRectF(inner.left(), y, inner.width(), 36), Qt::AlignLeft | Qt::AlignVCenter,
                   text(TVCopy::title()));
  y += 36;
  y += drawWrapped(painter, body, qColor(Brand::stoneColor), TVCopy::intro(), inner.left(), y, inner.width()) + Space::l;

  // Connect: Linux has no AirPlay sender, so only the cable.
  double ly = y;
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(inner.left(), ly, left, 20), Qt::AlignLeft | Qt::AlignVCenter, text(localized("Connect")));
  ly += 20;
  ly += drawWrapped(painter, body, cream(), TVCopy::cableTitle(), inner.left(), ly, left);
  drawWrapped(painter, detail, qColor(Brand::stoneColor), TVCopy::cableBody(), inner.left(), ly, left);

  // Displays and controllers.
  double rx = inner.left() + left + Space::l;
  double ry = y;
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(rx, ry, right, 20), Qt::AlignLeft | Qt::AlignVCenter, text(localized("Displays")));
  ry += 20;
  for (const TVDisplay& display : displays) {
    painter.setFont(body);
    painter.setPen(cream());
    std::string name = display.name;
    std::vector<std::string> badges;
    if (display.main) badges.push_back(localized("Games open here"));
    if (display.mirrors) badges.push_back(localized("Mirrored"));
    if (couchDisplay && *couchDisplay == display.id) badges.push_back(localized("Couch Mode is here"));
    painter.drawText(QRectF(rx, ry, right, 22), Qt::AlignLeft | Qt::AlignVCenter, text(name));
    double bx = rx + QFontMetricsF(body).horizontalAdvance(text(name)) + Space::s;
    for (const std::string& badge : badges) {
      QFont small = font(11, FontWeight::semibold);
      double bw = QFontMetricsF(small).horizontalAdvance(text(badge)) + 16;
      QRectF capsule(bx, ry + 2, bw, 18);
      painter.setPen(QPen(cream(0.3), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(capsule, 9, 9);
      painter.setFont(small);
      painter.setPen(cream(0.85));
      painter.drawText(capsule, Qt::AlignCenter, text(badge));
      bx += bw + Space::xs;
    }
    painter.setFont(detail);
    painter.setPen(qColor(Brand::stoneColor));
    painter.drawText(QRectF(rx, ry + 22, right, 18), Qt::AlignLeft | Qt::AlignVCenter, text(display.detail()));
    ry += 44;
  }
  QColor noteColour = setup && setup->isExtended() ? qColor(Color::foil) : qColor(Brand::stoneColor);
  ry += drawWrapped(painter, detail, noteColour, setupText, rx, ry, right) + Space::s;
  painter.setFont(heading);
  painter.setPen(qColor(Brand::stoneColor));
  painter.drawText(QRectF(rx, ry, right, 20), Qt::AlignLeft | Qt::AlignVCenter, text(localized("Controllers")));
  ry += 20;
  std::vector<QRectF> tests;
  if (pads.empty()) {
    drawWrapped(painter, detail, qColor(Brand::stoneColor), TVCopy::noController(), rx, ry + 8, right);
  }
  for (const ControllerInfo& pad : pads) {
    painter.setFont(body);
    painter.setPen(pad.battery && pad.battery->isLow() ? qColor(Color::danger) : cream());
    painter.drawText(QRectF(rx, ry, right - 90, 36), Qt::AlignLeft | Qt::AlignVCenter,
                     text(pad.labelWithBattery()));
    QRectF test(rx + right - 80, ry + 3, 80, 30);
    painter.setPen(QPen(cream(0.3), 1));
    painter.setBrush(cream(0.04));
    painter.drawRoundedRect(test, 8, 8);
    painter.setFont(font(13, FontWeight::medium));
    painter.setPen(cream());
    painter.drawText(test, Qt::AlignCenter, text(localized("Test…")));
    tests.push_back(test);
    ry += 36;
  }

  y += std::max(leftHeight, rightHeight) + Space::l;
  painter.fillRect(QRectF(inner.left(), y, inner.width(), 1), qColor(Color::hairline(false, highContrast)));
  y += 1 + Space::m;
  std::vector<QRectF> boxes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QRectF box(inner.left(), y, inner.width(), rowHeight);
    paintRow(painter, box, rows[i].title(), static_cast<int>(i) == row, false, highContrast);
    boxes.push_back(box);
    y += rowHeight + Space::xxs;
  }
  boxes.insert(boxes.end(), tests.begin(), tests.end());
  return boxes;
}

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
