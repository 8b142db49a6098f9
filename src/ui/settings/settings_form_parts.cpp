/*
 * Builds the small widgets that the settings panes and sheets are put together from, and turns
 * byte counts, numbers and ages into text. Nothing here keeps state between calls: a function
 * returns a fresh widget and the caller places it. Those that take a parent are owned by it at
 * once, while toggle and rowButton return loose widgets that the row or layout around them takes
 * over. The section titles, footers and status rows share textLine for their text. Callbacks are
 * moved into the signal connections.
 */
#include "ui/settings/settings_form_parts.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/brand.h"
#include "base/byte_count.h"
#include "base/paths.h"
#include "core/app_phrase.h"
#include "core/localizer.h"
#include "model/app_model.h"
#include "model/debug_logging_plan.h"
#include "model/ports/ui_preferences.h"
#include "platform/system_facts.h"
#include "ui/kit/button_styles.h"
#include "ui/kit/copy_button.h"
#include "ui/kit/environment.h"
#include "ui/kit/help_buttons.h"
#include "ui/kit/kit_button.h"
#include "ui/kit/meter_bar.h"
#include "ui/kit/minute_clock.h"
#include "ui/kit/progress_line.h"
#include "ui/kit/text_block.h"
#include "ui/kit/tokens.h"
#include "ui/settings/acknowledgements_view.h"
#include "ui/settings/remove_app_sheet.h"
#include "ui/settings/saves_section.h"
#include "ui/settings/settings_sidebar.h"
#include "ui/settings/support_status.h"

namespace ombrel {

namespace {

// A coloured dot and its sentence; a hollow ring for what isn't there yet.
class StatusDot final : public QWidget {
 public:
  StatusDot(SupportStatusLines::Look look, QWidget* parent) : QWidget(parent), look_(look) {
    // The dot must not stretch with its row, since paintEvent draws at coordinates fixed for an 8
    // by 8 square.
    setFixedSize(8, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the ring's pen, which reaches 0.75 to both sides of its path: from
    // 0.75 - 0.75 = 0 to 7.25 + 0.75 = 8, so nothing is cut off at the edge.
    const QRectF area(0.75, 0.75, 6.5, 6.5);
    if (look_.filled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(qColor(look_.tint));
    } else {
      painter.setPen(QPen(qColor(look_.tint), 1.5));
      painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(area);
    // High contrast puts a pale rim around a filled dot. Its path at 0.5 with a pen 1 wide again
    // ends exactly at 0 and 8. The hollow ring is left as it is.
    if (look_.filled && Environment::of(this).highContrast()) {
      painter.setPen(QPen(qColor(Brand::creamColor, 0.7), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    }
  }

 private:
  SupportStatusLines::Look look_;
};

}  // namespace

namespace settings_form {


TextBlock* textLine(const std::string& text, FontToken font, BrandColor color, QWidget* parent) {
  TextStyle style;
  style.font = font;
  style.color = color;
  return new TextBlock(text, style, parent);
}

std::string presetTitle(DebugPreset preset) { return debugPresetTitle(preset); }

QWidget* sectionHeader(const std::string& title, QWidget* parent) {
  auto* label = textLine(title, FontToken{11.5, FontWeight::medium, FontDesign::standard},
                         Color::ash, parent);
  label->setContentsMargins(10, 0, 0, 0);
  return label;
}

QWidget* footer(const std::string& text, QWidget* parent) {
  auto* label = textLine(text, FontToken{11.5, FontWeight::regular, FontDesign::standard},
                         Color::ash, parent);
  label->setContentsMargins(10, 0, 0, 0);
  return label;
}

// The box comes without a parent, so the caller has to put it into a row that takes it over.
QCheckBox* toggle(const std::string& title, bool on, std::function<void(bool)> changed) {
  auto* box = new QCheckBox;
  // Set before the signal is connected; otherwise building a form with a switch that is on would
  // report a change nobody made.
  box->setChecked(on);
  // The box stands out from the pane's ground.
  QPalette colours = box->palette();
  colours.setColor(QPalette::Base, qColor(Brand::raisedColor));
  colours.setColor(QPalette::Window, qColor(Brand::stoneColor));
  box->setPalette(colours);
  // The box has no text of its own because the row shows the title, so a screen reader needs the
  // name here.
  box->setAccessibleName(QString::fromStdString(title));
  QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool value) {
    if (changed) changed(value);
  });
  return box;
}

// The title serves twice, as the row's text and as the switch's accessible name, so the two can't
// drift apart.
SettingsFormRow* quitStoreAfterPlayRow(bool on, std::function<void(bool)> changed) {
  const std::string title = localized(StoreQuitBook::settingTitle());
  return new SettingsFormRow(title, localized(StoreQuitBook::settingNote()),
                             toggle(title, on, std::move(changed)));
}

// A byte count in 1,024-based units: whole KB, MB with one decimal, GB and up with two,
// trailing zeros dropped.
std::string binaryText(std::int64_t bytes) {
  // Negative counts read as "0 bytes" too.
  if (bytes <= 0) return "0 bytes";
  if (bytes < 1024) return bytes == 1 ? "1 byte" : fmt::format("{} bytes", bytes);
  static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
  double value = double(bytes) / 1024;
  std::size_t unit = 0;
  const auto decimals = [](std::size_t at) { return at == 0 ? 0 : at == 1 ? 1 : 2; };
  // Rounds to the decimals the unit is shown with, so the loop below judges the number as it will
  // be printed.
  const auto rounded = [&](double v, std::size_t at) {
    const double scale = std::pow(10, decimals(at));
    return std::round(v * scale) / scale;
  };
  // Going by the rounded value avoids "1024 KB": 1,048,575 bytes are 1,023.999 KB, which rounds to
  // 1024, so the loop moves on and the text is "1 MB". Past PB there is no further unit and the
  // number simply grows.
  while (unit + 1 < units.size() && rounded(value, unit) >= 1024) {
    value /= 1024;
    ++unit;
  }
  std::string text = fmt::format("{:.{}f}", rounded(value, unit), decimals(unit));
  // Only a number with a point may lose zeros, or 10 KB would become 1 KB. "1.50" turns into
  // "1.5", and "2.00" into "2." and then "2".
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  return text + " " + units[unit];
}

// A whole number with its thousands grouped.
std::string countText(std::int64_t count) {
  // The size is taken unsigned: the lowest count has no positive counterpart to negate to.
  const auto size = static_cast<std::uint64_t>(count);
  // Unsigned subtraction wraps round to the absolute value: for -5, 0 - size gives 5.
  std::string digits = std::to_string(count < 0 ? 0 - size : size);
  // Working from the right keeps the places still to come where they are: 1234567 gets a comma at
  // 4, then at 1, and reads 1,234,567. Stopping before 0 spares 123456 a leading comma.
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(std::size_t(at), ",");
  return count < 0 ? "-" + digits : digits;
}

// How long ago, in the largest whole unit: "now", "5 minutes ago", "2 weeks ago".
std::string relativeText(double seconds) {
  const auto ago = [](double amount, const char* one, const char* many) {
    // Rounded down, so 7,199 seconds, just under two hours, still read "1 hour ago".
    const auto whole = static_cast<long long>(std::floor(amount));
    return whole == 1 ? localized(one) : localized(many, "", {std::to_string(whole)});
  };
  // A negative age, a time in the future, lands here as well.
  if (seconds < 60) return localized("now", "A moment ago");
  if (seconds < 3600) return ago(seconds / 60, "1 minute ago", "%@ minutes ago");
  if (seconds < 86400) return ago(seconds / 3600, "1 hour ago", "%@ hours ago");
  if (seconds < 7 * 86400) return ago(seconds / 86400, "1 day ago", "%@ days ago");
  if (seconds < 30 * 86400) return ago(seconds / (7 * 86400), "1 week ago", "%@ weeks ago");
  // Months count as 30 days and years as 365. So 29 days are 4 weeks, 30 days are 1 month, and 364
  // days are 12 months.
  if (seconds < 365 * 86400) return ago(seconds / (30 * 86400), "1 month ago", "%@ months ago");
  return ago(seconds / (365 * 86400), "1 year ago", "%@ years ago");
}



// A status line with its detail under the sentence and an optional control at the end.
QWidget* statusRow(const SupportStatusLines::Look& look, const std::string& text, QWidget* control,
                   QWidget* parent, QWidget* below) {
  auto* row = new QWidget(parent);
  // The name carries the sentence, so a row can be found by what it says.
  row->setObjectName(QString::fromStdString("status:" + text));
  row->setAccessibleName(QString::fromStdString(text));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 8, 8, 8);
  layout->setSpacing(int(Space::m));
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* lineRow = new QHBoxLayout;
  lineRow->setSpacing(int(Space::xs));
  lineRow->addWidget(new StatusDot(look, row), 0, Qt::AlignVCenter);
  lineRow->addWidget(textLine(text, FontToken{13, FontWeight::regular, FontDesign::standard},
                              Brand::creamColor, row),
                     1);
  column->addLayout(lineRow);
  if (look.detail) {
    auto* detail = textLine(*look.detail, FontToken{12, FontWeight::regular, FontDesign::standard},
                            Brand::stoneColor, row);
    // The indent clears the dot, so the detail starts under the sentence.
    detail->setContentsMargins(16, 0, 0, 0);
    column->addWidget(detail);
  }
  // Both below and control may arrive without a parent. The row adopts them here and from then on
  // deletes them with itself.
  if (below) {
    below->setParent(row);
    column->addWidget(below);
  }
  layout->addLayout(column, 1);
  if (control) {
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
  return row;
}

// Returned without a parent; statusRow or the layout it is added to takes it over.
QuietButton* rowButton(const std::string& title) {
  QuietButtonStyle style;
  style.height = 28;
  return new QuietButton(QString::fromStdString(title), style);
}

QWidget* doneFooter(QWidget* parent, std::function<void()> done) {
  auto* footer = new QWidget(parent);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(16, 10, 16, 12);
  row->addStretch(1);
  PrimaryButtonStyle compact;
  compact.compact = true;
  auto* button = new PrimaryButton(QString::fromStdString(localized("Done")), compact, footer);
  // An empty done is allowed and leaves the button without effect.
  QObject::connect(button, &QAbstractButton::clicked, footer, [done = std::move(done)] {
    if (done) done();
  });
  row->addWidget(button);
  return footer;
}

QWidget* sheetHeader(const std::string& title, const std::string& detail, int bottomMargin,
                     QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* column = new QVBoxLayout(header);
  // The bottom margin is the caller's, since the gap above the content differs from sheet to
  // sheet.
  column->setContentsMargins(24, 20, 24, bottomMargin);
  column->setSpacing(4);
  TextStyle heading;
  heading.font = FontToken{17, FontWeight::semibold, FontDesign::serif};
  heading.color = Brand::creamColor;
  heading.heading = true;
  column->addWidget(new TextBlock(title, heading, header));
  TextStyle small;
  small.font = FontToken{12, FontWeight::regular, FontDesign::standard};
  small.color = Brand::stoneColor;
  column->addWidget(new TextBlock(detail, small, header));
  return header;
}
}  // namespace settings_form

}  // namespace ombrel
