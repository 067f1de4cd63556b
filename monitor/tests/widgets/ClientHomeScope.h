#pragma once

#include "MessageBox.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QTemporaryDir>

// A test's own program folder for the client, and its message boxes kept
// instead of shown and answered with `answer`, both as they were again when
// the scope ends.
class ClientHomeScope
{
public:
    explicit ClientHomeScope(int boxAnswer = qor::IDOK)
        : answer(boxAnswer)
        , m_savedFolder(qor::programFolder())
    {
        qor::setProgramFolder(dir.path());
        m_savedHandler = qor::setMessageBoxHandler([this](const QString& text, const QString&, unsigned) {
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
    int answer; // what every box answers; a test may change it

private:
    QString m_savedFolder;
    qor::MessageBoxHandler m_savedHandler;
};
