#pragma once

#include <QString>

// One row of the system log: written by the server, read back by a log query.
struct CSyslogItem {
    // The panel ID as decimal text; empty for rows of a client connection.
    QString m_strController;
    // An account name, or the text mc_StrFireSystem for panel events.
    QString m_strUser;
    // The action word.
    QString m_strAction;
    QString m_strContent;
    // Local time "%Y-%m-%d %H:%M:%S" of the moment the row was queued.
    QString m_strTime;

    bool operator==(const CSyslogItem&) const = default;
};
