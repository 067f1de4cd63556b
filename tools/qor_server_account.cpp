// Adds, changes, removes and lists the server's user accounts and panel
// links in the configuration file of a program folder, for a site whose
// server runs with no display (the server's window does the same through its
// users dialog and its link list):
//   qor-server-account --home DIR --user NAME --kind Local|Remote|QorAPI|QorOPC
//                      [--control] [--password-file FILE | --password-file -]
//   qor-server-account --home DIR --remove NAME
//   qor-server-account --home DIR --list
//   qor-server-account --home DIR --link PANEL --port N --type CODE
//   qor-server-account --home DIR --remove-link PANEL
//   qor-server-account --home DIR --links
//   qor-server-account --home DIR --admin-password [--password-file FILE | -]
// A password is the first line of the file (or of standard input with
// "-"), else it is asked on the terminal; it is stored as its hash. The
// server writes the file when it ends and when its window saves a change:
// a change is refused while the server runs.
#include "AccountRules.h"
#include "CFireServerInfo.h"
#include "PanelTypes.h"
#include "PasswordInput.h"
#include "ProgramFolder.h"
#include "ProgramOptions.h"
#include "RunningServer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "qor-server-account: %s\n", text.toUtf8().constData());
    return 1;
}

QString panelTypeText(int code)
{
    const QString name = PanelTypeDisplayText(code);
    return name.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(code).arg(name);
}

QString panelTypeChoices()
{
    QStringList texts;
    for (const int code : LinkPanelTypes())
        texts << panelTypeText(code);
    return texts.join(QStringLiteral(", "));
}

// A whole number of first..last given as the option, else nothing.
std::optional<int> numberIn(const QString& text, int first, int last)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= first && value <= last ? std::optional<int>(value) : std::nullopt;
}

// The link to the panel at the address (a panel has one link at most, as
// the window keeps it), or the list's end.
auto findLink(CFireServerInfo& info, int panel)
{
    return std::find_if(info.m_arrLinks.begin(), info.m_arrLinks.end(),
        [panel](const auto& link) { return link->m_nAddress == panel; });
}

int save(const CFireServerInfo& info, const QString& file, const QString& done)
{
    if (QString failure; !info.SaveServerInfo(file, &failure))
        return fail(failure);
    std::printf("qor-server-account: %s (%s is saved)\n", done.toUtf8().constData(), file.toUtf8().constData());
    return 0;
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
            "       qor-server-account --home DIR --link PANEL --port N --type CODE\n"
            "       qor-server-account --home DIR --remove-link PANEL\n"
            "       qor-server-account --home DIR --links\n"
            "       qor-server-account --home DIR --admin-password [--password-file FILE | --password-file -]\n"
            "Local accounts log in from the server's machine, Remote ones from any other, QorAPI and QorOPC\n"
            "ones through the client API library. --control lets the account send commands to the panels.\n"
            "--admin-password sets the administrator password (at most %2 characters), which guards the server\n"
            "window's link and account dialogs and its Exit System.\n"
            "--link links the panel at address PANEL (1-255) on serial port N (1-8: the device in QORFIRE_COM<N>,\n"
            "else /dev/ttyS<N-1>), or moves its link there; CODE is its panel type: %1.\n"
            "The server opens the link when it starts and tries again while the port is missing.\n"
            "A change is refused while the server runs: the server writes the file when it ends.")
            .arg(panelTypeChoices())
            .arg(qor::MaxAdminPasswordLength),
        { QStringLiteral("home"), QStringLiteral("user"), QStringLiteral("kind"), QStringLiteral("password-file"),
            QStringLiteral("remove"), QStringLiteral("link"), QStringLiteral("port"), QStringLiteral("type"),
            QStringLiteral("remove-link") },
        { QStringLiteral("control"), QStringLiteral("list"), QStringLiteral("links"),
            QStringLiteral("admin-password") },
        0 };
    const QStringList arguments = QCoreApplication::arguments();
    if (const std::optional<int> status = usage.endStatus(arguments))
        return *status;
    const auto option
        = [&arguments](const char* name) { return qor::optionValue(arguments, QString::fromLatin1(name)); };
    const QString user = option("user");
    const QString removed = option("remove");
    const QString linked = option("link");
    const QString unlinked = option("remove-link");
    const bool list = arguments.contains(QStringLiteral("--list"));
    const bool links = arguments.contains(QStringLiteral("--links"));
    const bool admin = arguments.contains(QStringLiteral("--admin-password"));
    const int tasks = int(!user.isEmpty()) + int(!removed.isEmpty()) + int(!linked.isEmpty()) + int(!unlinked.isEmpty())
        + int(list) + int(links) + int(admin);
    // The folder is named on purpose: the tool's own folder is no server's.
    if (option("home").isEmpty() || tasks != 1) {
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
                                       "(Ctrl-C), which writes it, then set the accounts and links")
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
    if (links) {
        for (const auto& link : info.m_arrLinks) {
            std::printf("panel %d\tCOM%d\ttype %s\t%s\n", link->m_nAddress, link->m_nPort,
                panelTypeText(link->m_nPanelType).toUtf8().constData(), link->m_bStarted ? "started" : "stopped");
        }
        return 0;
    }
    if (const QString refusal = qor::tools::refusalWhileServerRuns(file); !refusal.isEmpty())
        return fail(refusal);
    if (!removed.isEmpty()) {
        const CUserAccount* account = info.FindUser(removed);
        if (!account)
            return fail(QStringLiteral("there is no account %1").arg(removed));
        info.DeleteUser(account);
        return save(info, file, QStringLiteral("the account %1 is removed").arg(removed));
    }
    if (!unlinked.isEmpty()) {
        const std::optional<int> panel = numberIn(unlinked, 1, LinkAddressCount);
        const auto link = findLink(info, panel.value_or(0));
        if (!panel || link == info.m_arrLinks.end())
            return fail(QStringLiteral("there is no link to the panel %1").arg(unlinked));
        info.m_arrLinks.erase(link);
        return save(info, file, QStringLiteral("the link to the panel %1 is removed").arg(*panel));
    }
    if (!linked.isEmpty()) {
        const std::optional<int> panel = numberIn(linked, 1, LinkAddressCount);
        const std::optional<int> port = numberIn(option("port"), 1, LinkPortCount);
        const std::optional<int> type = numberIn(option("type"), 0, 255);
        if (!panel)
            return fail(QStringLiteral("--link takes a panel address of 1 to %1").arg(LinkAddressCount));
        if (!port)
            return fail(QStringLiteral("--port takes a serial port of 1 to %1").arg(LinkPortCount));
        const auto& types = LinkPanelTypes();
        if (!type || std::find(types.begin(), types.end(), *type) == types.end())
            return fail(QStringLiteral("--type must be one of %1").arg(panelTypeChoices()));
        auto found = findLink(info, *panel);
        const bool added = found == info.m_arrLinks.end();
        if (added)
            found = info.m_arrLinks.insert(found, std::make_unique<CFacpLink>());
        CFacpLink& link = **found;
        link.m_nAddress = *panel;
        link.m_nPort = *port;
        link.m_nPanelType = *type;
        // Saved as started: with no window, nobody would press its Start.
        link.m_bStarted = true;
        return save(info, file,
            QStringLiteral("the panel %1 is %2 on COM%3 (type %4)")
                .arg(*panel)
                .arg(added ? QStringLiteral("linked") : QStringLiteral("relinked"))
                .arg(*port)
                .arg(panelTypeText(*type)));
    }

    if (admin) {
        QString password, error;
        if (!qor::tools::readPassword(
                option("password-file"), QStringLiteral("The administrator password: "), &password, &error))
            return fail(error);
        if (password.size() > qor::MaxAdminPasswordLength)
            return fail(QStringLiteral("the administrator password may have at most %1 characters: the server "
                                       "window's prompt takes no more")
                            .arg(qor::MaxAdminPasswordLength));
        info.SetAdminPassword(password);
        return save(info, file, QStringLiteral("the administrator password is set"));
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
    return save(info, file,
        QStringLiteral("the account %1 (%2, %3) is %4")
            .arg(user, kind, privilege ? QStringLiteral("monitor and control") : QStringLiteral("monitor"),
                account ? QStringLiteral("changed") : QStringLiteral("added")));
}
