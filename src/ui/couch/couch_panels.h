// The cards that float over couch mode — the menu, the quit question, the Play-on-TV card,
// the run question and the launch card — painted from plain values. Each gives back the
// rectangles of its rows, top to bottom, so that a click can choose one.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <optional>
#include <string>
#include <vector>

#include "controllers/controller_info.h"
#include "controllers/tv_display.h"
#include "core/launch_progress.h"
#include "ui/couch/couch_accessible.h"
#include "ui/couch/couch_settings.h"

namespace ombrel::CouchPanels {

inline constexpr double menuWidth = 400;
inline constexpr double quitWidth = 480;
inline constexpr double runWidth = 560;
inline constexpr double tvWidth = 960;
inline constexpr double settingsWidth = 640;
inline constexpr double rowHeight = 48;

// A card of this width and content height, centred in `area`; gives its inner rectangle.
QRectF paintCard(QPainter& painter, const QRectF& area, double width, double contentHeight,
                 bool highContrast);
// One row: cream when focused, outlined when asked.
void paintRow(QPainter& painter, const QRectF& row, const std::string& title, bool focused,
              bool outlined, bool highContrast);

std::vector<QRectF> paintMenu(QPainter& painter, const QRectF& area, int row, bool highContrast);
std::vector<QRectF> paintQuit(QPainter& painter, const QRectF& area, const std::string& reason,
                              int row, bool highContrast);
// Where the Play-on-TV card put what takes a click.
struct TVCardParts {
  // The display rows first, then one Test… button per controller.
  std::vector<QRectF> rows;
  // Displays Settings…, shown with two displays or more.
  std::optional<QRectF> displaysSettings;
  // The line that opens the help on streaming.
  QRectF help;
  // Everything the card says and offers, in reading order.
  std::vector<CouchAccessibleItem> items;
  // The symbols beside its items, which a screen reader passes over.
  struct Mark {
    std::string symbol;
    QRectF rect;
    bool operator==(const Mark&) const = default;
  };
  std::vector<Mark> marks;
  // The badges of the display rows, in reading order, each with its dot where it has one.
  struct Badge {
    std::string label;
    QRectF rect;
    std::optional<QRectF> dot;
    bool operator==(const Badge&) const = default;
  };
  std::vector<Badge> badges;
  // The words drawn, in reading order, each in its type and colour.
  struct Text {
    std::string text;
    QFont font;
    QColor colour;
  };
  std::vector<Text> texts;
};
// The symbol beside a display: the built-in panel, a display that mirrors another, or a TV.
std::string displaySymbol(const TVDisplay& display);
// The tips of the card's two kinds of quiet buttons.
std::string displaysSettingsTip();
std::string testControllerTip();
// The help line, naming the topic by its title; the card's own words without one.
std::string streamingHelp(const std::optional<std::string>& topicTitle);
// `row` counts the TV rows, then the help line after them.
TVCardParts paintTV(QPainter& painter, const QRectF& area, const std::vector<TVDisplay>& displays,
                    std::optional<std::uint32_t> couchDisplay,
                    const std::vector<ControllerInfo>& pads, const std::vector<TVRow>& rows,
                    int row, const std::string& helpLine, bool highContrast);
// A game's settings: its title, the note while it plays, one row per setting with the
// focused row's explanation and scope under it, and where the other settings are.
std::vector<QRectF> paintSettings(QPainter& painter, const QRectF& area, const std::string& title,
                                  const std::vector<CouchSettings::Row>& rows, int row,
                                  bool running, bool highContrast);
// The settings panel's title at 30 points, shrunk down to 21 before it is cut short.
QFont settingsTitleFont(const std::string& title, double width);
std::vector<QRectF> paintRunQuestion(QPainter& painter, const QRectF& area,
                                     const std::string& title, std::optional<double> played,
                                     int row, bool highContrast);
void paintLaunchCard(QPainter& painter, const QRectF& area, const std::string& title,
                     const LaunchProgress* progress);

}  // namespace ombrel::CouchPanels
