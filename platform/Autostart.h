#pragma once

#include <QString>

// The desktop's autostart entries (XDG): a .desktop file per program in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is not
// set). The desktop session starts every program that has one at log-in.
namespace qor {

QString autostartFolder();

// The entry's file: <folder>/<fileStem>.desktop; folder empty = autostartFolder().
QString autostartEntryPath(const QString& fileStem, const QString& folder = {});

// Writes (atomically) an entry that starts the program file with no
// arguments under the given display name. False when it cannot be written.
bool writeAutostartEntry(
    const QString& fileStem, const QString& displayName, const QString& program, const QString& folder = {});

// Removes the entry; removing a missing entry succeeds.
bool removeAutostartEntry(const QString& fileStem, const QString& folder = {});

// The Exec value for a program path: quoted and escaped as the desktop entry
// format asks.
QString desktopExecValue(const QString& program);

} // namespace qor
