#pragma once

#include <QString>

// File operations of the designer: making folders and copying project
// files.
namespace qor::designer {

// Makes the folder and every missing folder above it. Reports nothing: a
// later write into a folder that could not be made fails on its own.
void MakeDirPath(const QString& path);

// Copies one file to the full target path, making missing target folders.
// The copy keeps the source's modification time (the server sends a client
// only newer files). An existing target is replaced only when the user
// agrees (a Yes/No box whose default is No). The target is replaced
// atomically. True when the target holds the copy.
bool CopyOneFile(const QString& source, const QString& target);

// The file dialog filter for plan and project pictures: `allPictures`
// followed by every picture kind the program can read ("*.bmp *.jpg *.png
// ...").
QString PictureFileFilter(const QString& allPictures);

} // namespace qor::designer
