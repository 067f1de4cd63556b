#include "SyslogQuery.h"

namespace {

// A cursor over the query text that consumes the pieces of the one shape.
class QueryScanner
{
public:
    explicit QueryScanner(const QString& text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }

    // One or more blanks.
    bool blanks()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
        return m_pos > start;
    }

    // A keyword, ASCII letters matched without regard to case. Case folding
    // beyond ASCII is deliberately not applied, so no other letter stands in
    // for one of the keyword's.
    bool keyword(const char* word)
    {
        qsizetype pos = m_pos;
        for (const char* c = word; *c; ++c, ++pos) {
            if (pos >= m_text.size())
                return false;
            const char16_t ch = m_text.at(pos).unicode();
            const char16_t lower = (ch >= u'A' && ch <= u'Z') ? char16_t(ch - u'A' + u'a') : ch;
            if (lower != char16_t(*c))
                return false;
        }
        m_pos = pos;
        return true;
    }

    // Keyword preceded by blanks: the usual step between words.
    bool word(const char* w) { return blanks() && keyword(w); }

    // Punctuation, exactly.
    bool symbol(const char* s) { return keyword(s); }

    // A single-quoted literal; a doubled quote inside stands for one quote.
    bool quoted(QString& value)
    {
        if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char('\''))
            return false;
        qsizetype pos = m_pos + 1;
        QString out;
        while (pos < m_text.size()) {
            const QChar ch = m_text.at(pos);
            if (ch == QLatin1Char('\'')) {
                if (pos + 1 < m_text.size() && m_text.at(pos + 1) == QLatin1Char('\'')) {
                    out += ch;
                    pos += 2;
                    continue;
                }
                m_pos = pos + 1;
                value = out;
                return true;
            }
            out += ch;
            ++pos;
        }
        return false;
    }

    // Keeps the position when a try fails.
    qsizetype mark() const { return m_pos; }
    void reset(qsizetype pos) { m_pos = pos; }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

// "<blanks><column><blanks>=<blanks>'<value>'" after the introducing word.
bool equality(QueryScanner& scan, const char* column, QString& value)
{
    return scan.word(column) && scan.blanks() && scan.symbol("=") && scan.blanks() && scan.quoted(value);
}

} // namespace

std::optional<SyslogQuery> ParseSyslogQuery(const QString& text)
{
    QueryScanner scan(text);
    SyslogQuery query;
    if (!(scan.keyword("select") && scan.blanks() && scan.symbol("*") && scan.word("from") && scan.word("syslog")))
        return std::nullopt;

    bool anyCondition = false;
    qsizetype mark = scan.mark();
    QString value;
    if (scan.word("where") && equality(scan, "controller", value)) {
        query.controller = value;
        anyCondition = true;
    } else {
        scan.reset(mark);
    }

    mark = scan.mark();
    if (scan.word(anyCondition ? "and" : "where") && equality(scan, "action", value)) {
        query.action = value;
        anyCondition = true;
    } else {
        scan.reset(mark);
    }

    if (!(scan.word(anyCondition ? "and" : "where") && scan.word("atime") && scan.blanks() && scan.symbol(">=")
            && scan.quoted(query.from)))
        return std::nullopt;
    if (!(scan.word("and") && scan.word("atime") && scan.blanks() && scan.symbol("<=") && scan.blanks()
            && scan.quoted(query.to)))
        return std::nullopt;
    if (!(scan.word("order") && scan.word("by") && scan.word("atime") && scan.atEnd()))
        return std::nullopt;
    return query;
}
