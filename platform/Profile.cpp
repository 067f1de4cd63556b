/*
 * Reads and edits INI text as the header describes, working line by line. load turns a file into a
 * list of lines plus its line-ending style, classify gives each line's kind, and sectionRange
 * finds a section's lines. The write and delete functions change that list and pass it to save,
 * which replaces the file through QSaveFile, so lines they do not touch are kept. ProfileFile
 * instead reads the lines once into case-folded hashes. Each public call loads the file afresh,
 * and no state is shared between calls.
 */
#include "Profile.h"

#include "RegularFile.h"
#include "TextCut.h"

#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace qor {

namespace {

// One line as the parser sees it. Other covers blank lines, ';' comments and lines with no '='.
struct IniLine {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // raw value after '=', untrimmed
};

// The section test runs on the trimmed line, so an indented header counts, and a header with no
// ']' takes the rest of the line: "[ Main " names Main. The key test splits the raw line at its
// first '=', so "a=b=c" is key a with value "b=c".
IniLine classify(const QString& line)
{
    IniLine r;
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        r.kind = IniLine::Section;
        r.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return r;
    }
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return r;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return r;
    r.kind = IniLine::Key;
    r.name = line.left(eq).trimmed();
    r.value = line.mid(eq + 1);
    return r;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Quotes come off only as a matching pair around a trimmed value of at least two characters. A
// value of x inside double quotes gives x, while a value opened and closed by unlike quotes, or a
// lone quote, stays as it is.
QString cleanValue(const QString& raw)
{
    QString v = raw.trimmed();
    if (v.size() >= 2) {
        const QChar first = v.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && v.back() == first)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

struct IniFile {
    QStringList lines;
    // The line ending save writes after every line. It is CRLF when the file held any CRLF, and LF
    // otherwise.
    QString eol = QStringLiteral("\n");
    bool existed = false;
    // Something that is not a regular file is at the path: it is neither
    // read nor replaced.
    bool refused = false;
};

// A missing file leaves existed false and no lines. A path refused by readRegularFile also sets
// refused, so save will not write over it.
IniFile load(const QString& fileName)
{
    IniFile f;
    QByteArray bytes;
    const RegularFileRead read = readRegularFile(fileName, bytes);
    if (read != RegularFileRead::Read) {
        f.refused = read == RegularFileRead::Refused;
        return f;
    }
    f.existed = true;
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QLatin1String("\r\n")))
        f.eol = QStringLiteral("\r\n");
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    f.lines = normalised.split(QLatin1Char('\n'));
    // Save ends every line with eol, so keeping this empty piece would add one blank line on each
    // save.
    if (!f.lines.isEmpty() && f.lines.back().isEmpty())
        f.lines.removeLast(); // the final line break
    return f;
}

bool save(const IniFile& f, const QString& fileName)
{
    if (f.refused)
        return false;
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString& line : f.lines) {
        bytes += line.toUtf8();
        bytes += f.eol.toLatin1();
    }
    if (out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

QString foldedName(const QString& name)
{
    return name.toCaseFolded();
}

// Index range [begin, end) of the lines of the first section with the given
// name, the header included; begin == -1 when the section is missing.
std::pair<qsizetype, qsizetype> sectionRange(const IniFile& f, const QString& section)
{
    qsizetype begin = -1;
    for (qsizetype i = 0; i < f.lines.size(); ++i) {
        const IniLine l = classify(f.lines.at(i));
        if (l.kind != IniLine::Section)
            continue;
        // Once the section has begun, the next header of any name ends it; with no later header,
        // the section runs to the end of the file. A later section of the same name is never
        // reached.
        if (begin >= 0)
            return {begin, i};
        if (sameName(l.name, section))
            begin = i;
    }
    return {begin, begin < 0 ? -1 : f.lines.size()};
}

} // namespace

// Keys above the first header belong to no section and are dropped. Sections with the same folded
// name share one hash, and a key that is already there keeps its first value.
ProfileFile::ProfileFile(const QString& fileName)
{
    const IniFile f = load(fileName);
    QHash<QString, QString>* current = nullptr;
    for (const QString& line : f.lines) {
        const IniLine l = classify(line);
        if (l.kind == IniLine::Section)
            current = &m_sections[foldedName(l.name)];
        else if (current && l.kind == IniLine::Key) {
            const QString name = foldedName(l.name);
            if (!current->contains(name))
                current->insert(name, cleanValue(l.value));
        }
    }
}

std::optional<QString> ProfileFile::Value(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(foldedName(section));
    if (s == m_sections.cend())
        return std::nullopt;
    const auto k = s->constFind(foldedName(key));
    if (k == s->cend())
        return std::nullopt;
    return *k;
}

QString ProfileFile::GetString(
    const QString& section, const QString& key, const QString& defaultValue, int bufferSize) const
{
    const std::optional<QString> found = Value(section, key);
    return cutToBuffer(found ? *found : defaultValue, bufferSize);
}

int ProfileFile::GetInt(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QString> found = Value(section, key);
    if (!found)
        return defaultValue;
    const QString& v = *found;
    // An optional sign, then ASCII digits only, stopping at the first other character. "-12abc"
    // gives -12, and "abc" or "-" gives the default.
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == QLatin1Char('-') || v[i] == QLatin1Char('+')))
        negative = v[i++] == QLatin1Char('-');
    const qsizetype digitsFrom = i;
    long long n = 0;
    while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128) {
        n = n * 10 + (v[i].unicode() - '0');
        // Clamping at each step keeps n from overflowing: "99999999999" gives 2147483647, and with
        // a minus sign -2147483647.
        if (n > 0x7fffffffLL)
            n = 0x7fffffffLL;
        ++i;
    }
    if (i == digitsFrom)
        return defaultValue;
    return static_cast<int>(negative ? -n : n);
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                int bufferSize, const QString& fileName)
{
    return ProfileFile(fileName).GetString(section, key, defaultValue, bufferSize);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& fileName)
{
    return ProfileFile(fileName).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName)
{
    IniFile f = load(fileName);
    const QString newLine = key + QLatin1Char('=') + value;
    auto [begin, end] = sectionRange(f, section);
    // A missing section is added at the end with its key, after one blank line unless the file is
    // empty or already ends blank.
    if (begin < 0) {
        if (!f.lines.isEmpty() && !f.lines.back().trimmed().isEmpty())
            f.lines << QString();
        f.lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
        return save(f, fileName);
    }
    // A new key goes right after the section's last non-blank line, so blank lines that separate
    // it from the next section stay below the key.
    qsizetype lastContent = begin;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const IniLine l = classify(f.lines.at(i));
        if (l.kind == IniLine::Key && sameName(l.name, key)) {
            f.lines[i] = newLine;
            return save(f, fileName);
        }
        if (!f.lines.at(i).trimmed().isEmpty())
            lastContent = i;
    }
    f.lines.insert(lastContent + 1, newLine);
    return save(f, fileName);
}

bool DeleteProfileKey(const QString& section, const QString& key, const QString& fileName)
{
    IniFile f = load(fileName);
    auto [begin, end] = sectionRange(f, section);
    // With no section, the result is true only when the file was read, and false for a missing or
    // refused file. A missing key in an existing section gives true with no write.
    if (begin < 0)
        return f.existed;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const IniLine l = classify(f.lines.at(i));
        if (l.kind == IniLine::Key && sameName(l.name, key)) {
            f.lines.removeAt(i);
            return save(f, fileName);
        }
    }
    return true;
}

bool DeleteProfileSection(const QString& section, const QString& fileName)
{
    IniFile f = load(fileName);
    auto [begin, end] = sectionRange(f, section);
    if (begin < 0)
        return f.existed;
    f.lines.remove(begin, end - begin);
    return save(f, fileName);
}

} // namespace qor
