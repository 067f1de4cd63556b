#pragma once

#include <QString>

#include <optional>

// The conditions of a system-log query, taken from the query text that the
// monitoring client's history window sends. Only these values ever reach
// the database, and only as bound parameters.
struct SyslogQuery {
    std::optional<QString> controller;
    std::optional<QString> action;
    QString from;
    QString to;

    bool operator==(const SyslogQuery&) const = default;
};

// Recognises the query texts the history window builds, and nothing else:
//
//   select * from syslog
//     [ where controller = '<panel>' ]
//     [ where|and action = '<action>' ]
//     where|and atime >='<from>' and atime <= '<to>'
//     order by atime
//
// The first condition is introduced by "where", every later one by "and".
// Keywords match without regard to letter case (ASCII only); one or more
// blanks stand where the client writes a blank, none where it writes none
// (">='" is one piece). A value is one string literal whose single quotes
// are doubled inside it. Any other text gives nothing.
std::optional<SyslogQuery> ParseSyslogQuery(const QString& text);
