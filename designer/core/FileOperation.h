#pragma once

#include <QString>

// File operations of the designer: making folders, emptying the server's
// project folder and copying project files.
namespace qor::designer {

// Makes the folder and every missing folder above it. Reports nothing: a
// later write into a folder that could not be made fails on its own.
void MakeDirPath(const QString& path);

// Empties a folder: every file and subfolder in it goes to the desktop trash
// where there is one, else is deleted; the folder itself stays. Only a
// folder strictly inside the program folder is emptied: an empty or relative
// path, the root, the program folder itself, anything outside it and a
// folder reached through a symbolic link are refused with false. Symbolic
// links inside are removed as links, never followed. True when the folder
// is empty afterwards.
bool DelFolderFiles(const QString& folder);

// Moves one file or folder (with what it holds) to the desktop trash where
// one can be used, else deletes it; a link goes as the link. True when it is
// gone (also when there was nothing).
bool RemoveToTrash(const QString& path);

// Copies one file to the full target path, making missing target folders.
// The copy keeps the source's modification time (the server sends a client
// only newer files). An existing target is replaced only when the user
// agrees (a Yes/No box whose default is No). The target is replaced
// atomically. True when the target holds the copy.
bool CopyOneFile(const QString& source, const QString& target);

} // namespace qor::designer
