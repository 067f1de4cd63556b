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
//     where|and atime >= '<from>' and atime <= '<to>'
//     order by atime
//
// The first condition is introduced by "where", every later one by "and".
// Keywords match without regard to letter case (ASCII only). Words are
// separated by one or more blanks; next to a comparison sign or a quoted
// value no blank is needed. Nothing stands before the first word or after
// the last. A value is one string literal whose single quotes are doubled
// inside it. Any other text gives nothing.
std::optional<SyslogQuery> ParseSyslogQuery(const QString& text);
