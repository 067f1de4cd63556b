#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qor {

// True while a local server of that name (a plain name, or a full socket
// path) accepts connections. Looks without waiting: a socket that is there
// but still connecting counts as a server that exists.
bool localServerExists(const QString& name);

// The process that runs as the program's one instance now, by the lock its
// claim holds in the folder (by default the user's runtime folder), or 0
// when none does: a lock left by a process that died counts as none. It
// only looks: the lock is not taken, so a start meanwhile is not turned away.
qint64 runningInstance(const QString& name, const QString& folder = {});

// One running instance of a program at a time. The first start holds a lock
// file and a local server; a later start finds the lock taken, asks the
// running instance to show its window through that server and is told to end.
// A lock left by an instance that died is taken over (the lock file names the
// process that holds it).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // name: the program's name (the lock file and socket are named after it);
    // folder: where they live, by default the user's runtime folder.
    explicit SingleInstance(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this is the running instance now, and showRequested() is emitted
    // whenever a later start asks for the window. False: another instance
    // runs and was asked to show its window; the caller ends.
    bool claim();

    bool isPrimary() const { return m_server != nullptr; }
    QString socketPath() const;

    // What a later start sends.
    static constexpr char ShowRequest[] = "show\n";

signals:
    void showRequested();

private:
    void onNewConnection();

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_request = nullptr;
};

} // namespace qor
