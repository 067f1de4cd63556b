#include "SyslogQuery.h"

#include <vector>

namespace {

// One piece of the query text.
struct Token {
    enum Kind { Word, Sign, Literal };
    Kind kind;
    // A word or sign as written; a literal's value with its quotes undone.
    QString text;
};

bool isBlank(QChar ch)
{
    return ch == QLatin1Char(' ');
}

bool isSign(QChar ch)
{
    return ch == QLatin1Char('=') || ch == QLatin1Char('<') || ch == QLatin1Char('>');
}

bool isQuote(QChar ch)
{
    return ch == QLatin1Char('\'');
}

// Cuts the text into words, comparison signs and quoted literals. A word
// runs up to a blank, a sign or a quote; a sign is a run of '<', '>' and
// '='; a literal is in single quotes, a doubled quote inside it standing
// for one. So two words need blanks between them (without, they are one
// word), while next to a sign or a literal none are needed. Blanks before
// the first piece or after the last, or an open quote, give nothing.
std::optional<std::vector<Token>> tokenize(const QString& text)
{
    std::vector<Token> tokens;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        const qsizetype blanksFrom = pos;
        while (pos < size && isBlank(text.at(pos)))
            ++pos;
        const bool afterBlanks = pos > blanksFrom;
        if (pos == size)
            return std::nullopt; // blanks at the end
        if (afterBlanks && tokens.empty())
            return std::nullopt; // blanks at the start
        const QChar ch = text.at(pos);
        if (isQuote(ch)) {
            QString value;
            ++pos;
            bool closed = false;
            while (pos < size) {
                if (isQuote(text.at(pos))) {
                    if (pos + 1 < size && isQuote(text.at(pos + 1))) {
                        value += text.at(pos);
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value += text.at(pos++);
            }
            if (!closed)
                return std::nullopt;
            tokens.push_back({ Token::Literal, value });
        } else if (isSign(ch)) {
            const qsizetype from = pos;
            while (pos < size && isSign(text.at(pos)))
                ++pos;
            tokens.push_back({ Token::Sign, text.mid(from, pos - from) });
        } else {
            const qsizetype from = pos;
            while (pos < size && !isBlank(text.at(pos)) && !isSign(text.at(pos)) && !isQuote(text.at(pos)))
                ++pos;
            tokens.push_back({ Token::Word, text.mid(from, pos - from) });
        }
    }
    return tokens;
}

// Walks the pieces along the one shape of the query.
class QueryMatcher
{
public:
    explicit QueryMatcher(const std::vector<Token>& tokens)
        : m_tokens(tokens)
    {
    }

    bool atEnd() const { return m_pos == m_tokens.size(); }

    // A keyword: ASCII letters matched without regard to case. Case folding
    // beyond ASCII is deliberately not applied, so no other letter stands in
    // for one of the keyword's.
    bool word(const char* keyword)
    {
        if (atEnd() || m_tokens[m_pos].kind != Token::Word)
            return false;
        const QString& text = m_tokens[m_pos].text;
        qsizetype i = 0;
        for (const char* c = keyword; *c; ++c, ++i) {
            if (i >= text.size())
                return false;
            const char16_t ch = text.at(i).unicode();
            const char16_t lower = (ch >= u'A' && ch <= u'Z') ? char16_t(ch - u'A' + u'a') : ch;
            if (lower != char16_t(*c))
                return false;
        }
        if (i != text.size())
            return false;
        ++m_pos;
        return true;
    }

    // A comparison sign, exactly.
    bool sign(const char* s)
    {
        if (atEnd() || m_tokens[m_pos].kind != Token::Sign || m_tokens[m_pos].text != QLatin1String(s))
            return false;
        ++m_pos;
        return true;
    }

    bool literal(QString& value)
    {
        if (atEnd() || m_tokens[m_pos].kind != Token::Literal)
            return false;
        value = m_tokens[m_pos].text;
        ++m_pos;
        return true;
    }

    // Keeps the position when a try fails.
    std::size_t mark() const { return m_pos; }
    void reset(std::size_t pos) { m_pos = pos; }

private:
    const std::vector<Token>& m_tokens;
    std::size_t m_pos = 0;
};

// "<column> = '<value>'" after the introducing word.
bool equality(QueryMatcher& match, const char* column, QString& value)
{
    return match.word(column) && match.sign("=") && match.literal(value);
}

} // namespace

std::optional<SyslogQuery> ParseSyslogQuery(const QString& text)
{
    const std::optional<std::vector<Token>> tokens = tokenize(text);
    if (!tokens)
        return std::nullopt;
    QueryMatcher match(*tokens);
    SyslogQuery query;
    if (!(match.word("select") && match.word("*") && match.word("from") && match.word("syslog")))
        return std::nullopt;

    bool anyCondition = false;
    std::size_t mark = match.mark();
    QString value;
    if (match.word("where") && equality(match, "controller", value)) {
        query.controller = value;
        anyCondition = true;
    } else {
        match.reset(mark);
    }

    mark = match.mark();
    if (match.word(anyCondition ? "and" : "where") && equality(match, "action", value)) {
        query.action = value;
        anyCondition = true;
    } else {
        match.reset(mark);
    }

    if (!(match.word(anyCondition ? "and" : "where") && match.word("atime") && match.sign(">=")
            && match.literal(query.from)))
        return std::nullopt;
    if (!(match.word("and") && match.word("atime") && match.sign("<=") && match.literal(query.to)))
        return std::nullopt;
    if (!(match.word("order") && match.word("by") && match.word("atime") && match.atEnd()))
        return std::nullopt;
    return query;
}
