#pragma once

#include <QString>

class QLocalSocket;

// The system's part of the single-instance channel, one file per system
// (SingleInstancePosix.cpp, SingleInstanceWindows.cpp): where the copies of
// a program meet, and whether what is there belongs to this user. The
// request and its answer are the same everywhere (SingleInstance.cpp).
namespace ui::channel {

// True when nothing is at `path`, or what is there belongs to this user.
bool OursOrMissing(const QString& path);

// False when no copy can be listening at `path` (nothing is there).
bool MayBeListening(const QString& path);

// True when the copy that `socket` is connected to runs as this user.
bool ServedByUs(QLocalSocket& socket);

} // namespace ui::channel
