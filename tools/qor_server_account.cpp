// Adds, changes, removes and lists the server's user accounts in the
// configuration file of a program folder, for a site whose server runs with
// no display (the server's window does the same through its users dialog):
//   qor-server-account --home DIR --user NAME --kind Local|Remote|QorAPI|QorOPC
//                      [--control] [--password-file FILE | --password-file -]
//   qor-server-account --home DIR --remove NAME
//   qor-server-account --home DIR --list
// The password is the first line of the file (or of standard input with
// "-"), else it is asked on the terminal; it is stored as its hash. The
// server writes the file when it ends and when its window saves a change:
// run this with the server stopped.
#include "AccountRules.h"
#include "CFireServerInfo.h"
#include "PasswordInput.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "qor-server-account: %s\n", text.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qor::ProgramOptions usage { QStringLiteral("qor-server-account"),
        QStringLiteral(
            "usage: qor-server-account --home DIR --user NAME --kind Local|Remote|QorAPI|QorOPC [--control]\n"
            "                          [--password-file FILE | --password-file -]\n"
            "       qor-server-account --home DIR --remove NAME\n"
            "       qor-server-account --home DIR --list\n"
            "Local accounts log in from the server's machine, Remote ones from any other, QorAPI and QorOPC\n"
            "ones through the client API library. --control lets the account send commands to the panels.\n"
            "Run it with the server stopped: the server writes the file when it ends."),
        { QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("kind"), QStringLiteral("password-file"),
            QStringLiteral("remove") },
        { QStringLiteral("control"), QStringLiteral("list") }, 0 };
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<int> status = usage.endStatus(arguments))
        return *status;
    const auto option
        = [&arguments](const char* name) { return qor::optionValue(arguments, QString::fromLatin1(name)); };
    const QString user = option("user");
    const QString removed = option("remove");
    const bool list = arguments.contains(QStringLiteral("--list"));
    // The folder is named on purpose: the tool's own folder is no server's.
    if (option("home").isEmpty() || int(!user.isEmpty()) + int(!removed.isEmpty()) + int(list) != 1) {
        std::fprintf(stderr, "%s\n", usage.usage.toUtf8().constData());
        return 2;
    }
    qor::initProgramFolder(arguments);
    const QString file = CFireServerInfo::DefaultPath();

    CFireServerInfo info;
    switch (info.LoadServerInfo(file)) {
    case CFireServerInfo::LoadResult::Loaded:
        break;
    case CFireServerInfo::LoadResult::Missing:
        // The server's first run makes the file with its link to the first
        // panel of the database; a file made here would have none.
        if (!QFileInfo::exists(file))
            return fail(QStringLiteral("%1 does not exist yet: start the server on this folder once and end it "
                                       "(Ctrl-C), which writes it, then add the accounts")
                            .arg(file));
        return fail(QStringLiteral("cannot read %1").arg(file));
    case CFireServerInfo::LoadResult::SetAside:
        return fail(QStringLiteral("%1 could not be read and was set aside as %2; nothing is changed")
                        .arg(file, CFireServerInfo::SetAsidePath(file)));
    case CFireServerInfo::LoadResult::Unreadable:
        return fail(QStringLiteral("cannot read %1").arg(file));
    }

    if (list) {
        for (const auto& account : info.m_arrUsers) {
            std::printf("%s\t%s\t%s\n", account->m_strName.toUtf8().constData(),
                account->m_strUserType.toUtf8().constData(), account->m_nPrivilege ? "monitor and control" : "monitor");
        }
        return 0;
    }
    if (!removed.isEmpty()) {
        const CUserAccount* account = info.FindUser(removed);
        if (!account)
            return fail(QStringLiteral("there is no account %1").arg(removed));
        info.DeleteUser(account);
        if (!info.SaveServerInfo(file))
            return fail(QStringLiteral("cannot write %1").arg(file));
        std::printf("qor-server-account: the account %s is removed from %s\n", removed.toUtf8().constData(),
            file.toUtf8().constData());
        return 0;
    }

    const QString kind = qor::accountKindFromText(option("kind"));
    if (qor::accountKindIndex(kind) < 0)
        return fail(QStringLiteral("--kind must be one of %1").arg(qor::accountKinds().join(QStringLiteral(", "))));
    QString password, error;
    if (!qor::tools::readPassword(
            option("password-file"), QStringLiteral("Password of the account %1: ").arg(user), &password, &error))
        return fail(error);
    const int privilege = arguments.contains(QStringLiteral("--control")) ? 1 : 0;
    CUserAccount* account = info.FindUser(user);
    if (account)
        info.EditUser(account, user, password, kind, privilege);
    else
        info.AddUser(user, password, kind, privilege);
    if (!info.SaveServerInfo(file))
        return fail(QStringLiteral("cannot write %1").arg(file));
    std::printf("qor-server-account: the account %s (%s, %s) is %s in %s\n", user.toUtf8().constData(),
        kind.toUtf8().constData(), privilege ? "monitor and control" : "monitor", account ? "changed" : "added",
        file.toUtf8().constData());
    return 0;
}
