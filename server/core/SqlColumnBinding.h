#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace qor {

// Binds result columns by name (letter case ignored), so a table whose
// columns stand in another order still gives each field its own column.
class SqlColumnBinding
{
public:
    // Looks the names up in the query's result. A required name that the
    // result lacks makes bind() false and is named in missing(); an optional
    // one reads as a null value.
    bool bind(const QSqlQuery& query, const QStringList& required, const QStringList& optional = {})
    {
        const QSqlRecord record = query.record();
        m_missing.clear();
        m_index.clear();
        for (const QString& name : required) {
            const int i = record.indexOf(name);
            if (i < 0)
                m_missing << name;
            m_index.push_back(i);
        }
        for (const QString& name : optional)
            m_index.push_back(record.indexOf(name));
        return m_missing.isEmpty();
    }

    // The value of the n-th bound name (required names first, then optional).
    QVariant value(const QSqlQuery& query, int n) const
    {
        const int i = m_index.at(size_t(n));
        return i < 0 ? QVariant() : query.value(i);
    }
    int intValue(const QSqlQuery& query, int n) const { return value(query, n).toInt(); }
    bool boolValue(const QSqlQuery& query, int n) const { return value(query, n).toLongLong() != 0; }
    QString textValue(const QSqlQuery& query, int n) const
    {
        const QVariant v = value(query, n);
        return v.isNull() ? QString() : v.toString();
    }

    QStringList missing() const { return m_missing; }

private:
    std::vector<int> m_index;
    QStringList m_missing;
};

} // namespace qor
