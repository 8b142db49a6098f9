/*
 * Builds all rows once, in the constructor: each is a widget with a name label of fixed width
 * beside a value that takes the remaining width. The widgets belong to their Qt parents;
 * rowWidgets_ only points at them, in the order of rows_, so one index means the same row in both.
 */
#include "ui/kit/detail_list.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/selectable_text.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

constexpr int rowSpacing = 7;

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DetailList::DetailList(std::vector<LabelRow> rows, double nameWidth, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), nameWidth_(nameWidth) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rowSpacing);

  const QFont nameFont = qFont(Brand::smallFont);
  const QFont valueFont = qFont(Brand::bodyFont);
  // Layouts line up tops, not baselines: the smaller name moves down by the difference of
  // the two ascents so both sit on the value's first baseline.
  const int baselineShift = static_cast<int>(
      std::lround(QFontMetricsF(valueFont).ascent() - QFontMetricsF(nameFont).ascent()));

  // Goes through the member, since the parameter was moved from in the initialiser list.
  for (const LabelRow& row : rows_) {
    auto* rowWidget = new QWidget(this);
    auto* line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(static_cast<int>(Space::s));

    auto* name = new QLabel(rowWidget);
    // Set before the text, so that a label with markup characters is shown as written.
    name->setTextFormat(Qt::PlainText);
    name->setText(qText(row.label));
    name->setWordWrap(true);
    name->setFont(nameFont);
    name->setFixedWidth(static_cast<int>(std::lround(nameWidth_)));
    name->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // A value ascent of 14.2 and a name ascent of 11.6 give a shift of 3 pixels. Were the name's
    // font the taller one, the shift would be negative, and the name then stays at the top.
    name->setContentsMargins(0, std::max(0, baselineShift), 0, 0);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, qColor(Brand::stoneColor));
    name->setPalette(palette);
    name->setObjectName("name");

    auto* value = new SelectableText(qText(row.value), FontToken::from(Brand::bodyFont),
                                     Brand::creamColor, rowWidget);
    value->setObjectName("value");

    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(value, 1, Qt::AlignTop);

    // No help, no tooltip: an empty one shows nothing.
    rowWidget->setToolTip(row.help ? plainToolTip(qText(*row.help)) : QString());
    rowWidget->setAccessibleName(qText(row.label) + QStringLiteral(", ") + qText(row.value));
    column->addWidget(rowWidget);
    rowWidgets_.push_back(rowWidget);
  }
}

QWidget* DetailList::rowWidget(std::size_t index) const {
  // With three rows, index 2 is the last and index 3 gives null.
  return index < rowWidgets_.size() ? rowWidgets_[index] : nullptr;
}

}  // namespace ombrel
