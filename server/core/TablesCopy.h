#pragma once

#include "FireTables.h"

#include <QSaveFile>
#include <QString>

#include <memory>
#include <optional>

// The copy the server keeps of the panel tables it read last (in the
// program folder), so that a start while the database cannot be opened
// serves from it. It is written and read on the database's thread, as a
// stream: a large site's copy is about as large as its device table, and
// neither the writing nor the reading holds all of it in memory beside the
// tables.
//
// The writing is in two steps so that the disk's wait comes after the
// tables are handed on: Write streams the tables into a new file beside
// the copy, Commit syncs it and puts it in the copy's place (the
// configuration file's way), so the copy is always whole, the old one or
// the new one.
class TablesCopy
{
public:
    explicit TablesCopy(QString path);
    ~TablesCopy();
    TablesCopy(const TablesCopy&) = delete;
    TablesCopy& operator=(const TablesCopy&) = delete;

    const QString& path() const { return m_path; }

    // Writes the tables into the new file. False with why (the copy is
    // then left as it was).
    bool Write(const FireTables& tables, QString* error = nullptr);
    // After a Write: the new file becomes the copy. False with why.
    bool Commit(QString* error = nullptr);

    // The tables of the copy, `now` their devices' time of change. Empty
    // when there is no copy (error says nothing) or it cannot be read whole
    // (error says why): a copy cut short or damaged is never taken in part.
    std::optional<FireTables> Read(const QString& now, QString* error = nullptr) const;

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
};
