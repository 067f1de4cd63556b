#pragma once

#include "FrmMainLogic.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qor::monitor {

// The monitoring client's command line (after --home is taken off). For
// unattended runs `--server HOST[:PORT] --user NAME --password-file FILE`
// stand for what an operator types into the login dialog; the password is
// read from a file so that it never shows in a process list.
struct QorMonitorOptions {
    std::optional<UnattendedLogin> login;

    // Nothing, with the reason in *error, when only some of the three login
    // options are given or the password file cannot be read.
    static std::optional<QorMonitorOptions> parse(const QStringList& arguments, QString* error);
};

} // namespace qor::monitor
