#pragma once

#include <QString>

class IFireEventTarget;

// The control object on which every connection window of the process
// raises its events: the one that called ConnectToServer last, or none.
extern IFireEventTarget* g_pEventCtl;

// The host's current folder when the library was loaded; the client project
// folder lies below it.
extern QString g_strWorkDir;

namespace qor::fireapi {

// g_strWorkDir joined with Project/Client.
QString clientProjectFolder();

} // namespace qor::fireapi
