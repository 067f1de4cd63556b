// langgen: writes Language/English.ini from the programs' tables of texts.
//   langgen <file>          writes the file
//   langgen --check <file>  exits 1 when the file differs from the tables
#include "ConsoleLine.h"
#include "LanguageFileGenerator.h"
#include "ProgramOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("langgen"),
        QStringLiteral("usage: langgen FILE           writes the English texts into FILE\n"
                       "       langgen --check FILE   ends with status 1 when FILE differs from them"),
        {}, { QStringLiteral("check") }, 1 };
    // When the shared option check returns a status, the program ends with it before any work is
    // done.
    if (const std::optional<int> status = usage.endStatus(app.arguments()))
        return *status;
    QStringList args = app.arguments().mid(1);
    // removeAll takes out every "--check", however often and wherever it appears; exactly one
    // argument, the file, must remain.
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 1) {
        qor::printLine(stderr, usage.usage);
        return 2;
    }
    QString error;
    const QByteArray text = qor::langgen::generateEnglishIni(qor::langgen::languageTables(), &error);
    // The generator returns empty text only on a conflicting default. That is treated like a usage
    // error, with status 2, and the error names the key.
    if (text.isEmpty()) {
        std::fprintf(stderr, "langgen: %s\n", qPrintable(error));
        return 2;
    }
    if (check) {
        QFile file(args.first());
        // A file that is missing or cannot be read counts as differing and ends with status 1.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != text) {
            std::fprintf(stderr, "langgen: %s is not what the tables give; run langgen to rewrite it\n",
                qPrintable(args.first()));
            return 1;
        }
        return 0;
    }
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old file whole.
    QSaveFile file(args.first());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        std::fprintf(stderr, "langgen: cannot write %s\n", qPrintable(args.first()));
        return 1;
    }
    return 0;
}
