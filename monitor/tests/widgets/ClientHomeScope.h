#pragma once

#include "MessageBox.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QTemporaryDir>

// A test's own program folder for the client, and its message boxes kept
// instead of shown, both as they were again when the scope ends.
class ClientHomeScope
{
public:
    explicit ClientHomeScope(int answer = qor::IDOK)
        : m_savedFolder(qor::programFolder())
    {
        qor::setProgramFolder(dir.path());
        m_savedHandler = qor::setMessageBoxHandler([this, answer](const QString& text, const QString&, unsigned) {
            messages << text;
            return answer;
        });
    }
    ~ClientHomeScope()
    {
        qor::setMessageBoxHandler(m_savedHandler);
        qor::setProgramFolder(m_savedFolder);
    }
    ClientHomeScope(const ClientHomeScope&) = delete;
    ClientHomeScope& operator=(const ClientHomeScope&) = delete;

    QTemporaryDir dir;
    QStringList messages; // the texts of the boxes, in order

private:
    QString m_savedFolder;
    qor::MessageBoxHandler m_savedHandler;
};
