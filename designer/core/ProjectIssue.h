#pragma once

#include <QString>

#include <functional>

// Issuing a project: its files replace the content of the server's project
// folder, from where the server hands them to the monitoring clients.
namespace qor::designer {

enum class IssueOutcome {
    Issued, // the server folder now holds exactly the project's files
    SameFolder, // the project lives in the server folder itself: nothing to do
    Nested, // one folder lies inside the other: refused, nothing touched
    PreviousContent, // the project is the content kept from the last issue: refused, nothing touched
    NoProjectFile, // the project folder is missing or holds no config.xml
    CopyFailed, // a file could not be copied: the server folder is as it was
    PlaceFailed, // the copy could not be put in place: the server folder is as it was
};

struct IssueResult {
    IssueOutcome outcome = IssueOutcome::Issued;
    QString detail; // the file or folder concerned
};

// Copies the project folder's files (not "Thumbs.db" in any letter case, no
// hidden files, no subfolders) into a new folder beside the server folder and
// then puts that folder in the server folder's place in one step, so the
// server never hands out a half-copied project. The old content is kept
// once, in PreviousIssueFolder beside the server folder, in place of what an
// earlier issue kept there. The folders are compared as canonical paths.
// A project in that kept folder (or inside it) is refused: the issue would
// replace it with the server's old content while the designer still has it
// open, and the next save would mix the two projects.
// `copy` copies one file to a full target path (CopyOneFile unless given).
using FileCopier = std::function<bool(const QString& source, const QString& target)>;
IssueResult IssueProjectFolder(
    const QString& projectFolder, const QString& serverFolder, const FileCopier& copy = FileCopier());

// Where an issue keeps the content it replaced: the server folder's name
// followed by ".previous", beside it.
QString PreviousIssueFolder(const QString& serverFolder);

// The names IssueProjectFolder copies, in name order.
QStringList IssuedFileNames(const QString& projectFolder);

} // namespace qor::designer
