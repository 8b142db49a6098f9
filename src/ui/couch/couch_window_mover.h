// Moves the couch window between displays and puts it back when couch mode ends. A window in
// full screen leaves it first, waits until the exit has really happened, moves, and enters
// full screen again on the new screen. One wait for an exit at a time, for the whole app: a
// newer move, leave or cancel drops the older one, whose second half then never runs.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>

#include "controllers/tv_display.h"

class QScreen;
class QWidget;

namespace ombrel::CouchWindowMover {

// Whether the window asked for full screen, and whether it shows it: with a window manager it
// takes its screen's whole rectangle; without one on X11 it keeps its size.
bool inFullScreen(const QWidget* window);
bool showsFullScreen(const QWidget* window);
void enterFullScreen(QWidget* window);
void exitFullScreen(QWidget* window);

// Middle of the screen's free part, no larger than it.
void center(QWidget* window, QScreen* screen);
void setFrame(QWidget* window, const QRect& frame);
// To the screen of the display, keeping full screen when the window had it.
void move(QWidget* window, std::uint32_t display);
void leave(QWidget* window, const CouchLeave& plan);
void cancelWait();
// Runs `then` once the window has left full screen: when it shows windowed again, or at once
// when it never showed full screen.
void afterFullScreenExit(QWidget* window, std::function<void()> then);
// A wait is pending (tests).
bool waiting();

}  // namespace ombrel::CouchWindowMover
