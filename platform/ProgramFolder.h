#pragma once

#include <QString>
#include <QStringList>

namespace qor {

// The program folder: where a program finds its language files, projects,
// database and data. By default the folder of the executable; `--home DIR`
// on the command line replaces it.
QString programFolder();
void setProgramFolder(const QString& folder);

// Reads `--home DIR` (also `--home=DIR`) from the arguments and sets the
// program folder from it, or from the executable's folder. Returns the
// arguments with the option removed.
QStringList initProgramFolder(const QStringList& arguments);

// programFolder() joined with a relative name (see PathNames.h).
QString programPath(const QString& relative);

// Value of `--name VALUE` or `--name=VALUE` in the arguments, or an empty
// string.
QString optionValue(const QStringList& arguments, const QString& name);

} // namespace qor
