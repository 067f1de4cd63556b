// Feeds arbitrary text to the recogniser of the clients' log queries.
//
// Checks, aborting on a mismatch: the recogniser gives the same answer
// twice, and an accepted query, written again in the history window's own
// form from the values it yielded, is accepted with the same values (so no
// text of the query can end up inside a value or get lost from one).
#include "SyslogQuery.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "fuzz_syslog_query: %s in %s\n", what, qPrintable(text));
    std::abort();
}

QString literal(QString value)
{
    value.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

QString canonical(const SyslogQuery& q)
{
    QString text = QStringLiteral("select * from syslog");
    QString joiner = QStringLiteral(" where ");
    if (q.controller) {
        text += joiner + QStringLiteral("controller = ") + literal(*q.controller);
        joiner = QStringLiteral(" and ");
    }
    if (q.action) {
        text += joiner + QStringLiteral("action = ") + literal(*q.action);
        joiner = QStringLiteral(" and ");
    }
    text += joiner + QStringLiteral("atime >=") + literal(q.from) + QStringLiteral(" and atime <= ") + literal(q.to);
    return text + QStringLiteral(" order by atime");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<SyslogQuery> query = ParseSyslogQuery(text);
    if (ParseSyslogQuery(text) != query)
        fail("two answers", text);
    if (!query)
        return 0;
    const QString again = canonical(*query);
    if (ParseSyslogQuery(again) != query)
        fail("values changed when written again", again);
    return 0;
}
