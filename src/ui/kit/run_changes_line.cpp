/*
 * Words one sentence from the number of changes in a report and the age of its good session, and
 * shows it in a wrapping label. The report is kept, so setNow() can word the sentence again for
 * another moment; the constructor uses the same call for the first text.
 */
#include "ui/kit/run_changes_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "core/localizer.h"
#include "ui/kit/tokens.h"

namespace ombrel {

namespace {

// When the good session was, in whole days before `now`.
std::string whenText(Date goodEnded, Date now) {
  // Counts spans of 24 hours, not calendar days: 20 hours is "today" even across midnight, 30
  // hours gives 1, "yesterday". A session that ended after `now` comes out negative and reads
  // "today".
  const double days = std::floor(now.secondsSince(goodEnded) / 86400);
  if (days < 1) return localized("today", "When a game last ran well");
  if (days < 2) return localized("yesterday", "When a game last ran well");
  return localized("%@ days ago", "When a game last ran well",
                   {std::to_string(static_cast<long long>(days))});
}

}  // namespace

std::string RunChangesIssueLine::summary(const RunChangesReport& report, Date now) {
  const std::string when = whenText(report.goodEnded, now);
  const std::size_t count = report.changes.size();
  std::string start;
  if (count == 0)
    start = localized("Nothing %@ records has changed since your good session ",
                      "Start of the changes line under an issue", {Brand::name});
  else if (count == 1)
    start = localized("One thing changed since your good session ",
                      "Start of the changes line under an issue");
  else
    start = localized("%@ things changed since your good session ",
                      "Start of the changes line under an issue", {std::to_string(count)});
  // Each start ends in a space, so the parts join directly: "3 things changed since your good
  // session 2 days ago."
  return start + when + ".";
}

RunChangesIssueLine::RunChangesIssueLine(RunChangesReport report, Date now,
                                         std::function<void(const RunFix&)> onFix, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), onFix_(std::move(onFix)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setFont(qFont(Brand::bodyFont));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, qColor(TextLevel::secondaryColor));
  label_->setPalette(palette);
  layout->addWidget(label_, 1);
  setNow(now);
}

void RunChangesIssueLine::setNow(Date now) {
  label_->setText(QString::fromStdString(summary(report_, now)));
  // Kept equal to the label, so a screen reader hears the current sentence.
  setAccessibleName(label_->text());
}

QString RunChangesIssueLine::text() const { return label_->text(); }

}  // namespace ombrel
