#pragma once

#include <QString>

// The host's current folder when the library was loaded; the client project
// folder lies below it.
extern QString g_strWorkDir;

namespace qor::fireapi {

// g_strWorkDir joined with Project/Client.
QString clientProjectFolder();

// The title of the control's message boxes.
const QString& messageTitle();

} // namespace qor::fireapi
