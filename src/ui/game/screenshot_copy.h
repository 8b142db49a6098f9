// The texts the screenshot strip, grid and viewer share: when a screenshot was taken, the
// grid's note that it lists only the newest, and the viewer's place in the list. Dates are
// written in the app's locale with the long date and the short time, in the process's time
// zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::ScreenshotCopy {

using Moment = std::chrono::system_clock::time_point;

// The date and time of day; `timeZone` none: the process's own.
std::string dateText(Moment date, std::optional<std::string_view> timeZone = std::nullopt);
// "Screenshot taken " and the date: the label and help tag of every screenshot picture.
std::string taken(Moment date);
// "Showing the newest " and the count, "."
std::string newest(std::int64_t count);
// The position, " of ", the count, ", " and the date.
std::string position(std::int64_t number, std::int64_t count, Moment date);

}  // namespace ombrel::ScreenshotCopy
