/*
 * Checks that a name can only mean a file directly inside a folder; inner dots such as "x..y"
 * pass.
 */
#include "PlainFileName.h"

namespace qor {

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace qor
