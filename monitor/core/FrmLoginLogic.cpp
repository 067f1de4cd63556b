#include "FrmLoginLogic.h"

#include "MessageBox.h"
#include "MonitorState.h"
#include "PathNames.h"
#include "Profile.h"
#include "ProgramFolder.h"

#include <QRegularExpression>

namespace qor::monitor {

FrmLoginLogic::FrmLoginLogic(MonitorState& state, const ModLng& texts)
    : m_state(state)
    , m_texts(texts)
{
}

bool FrmLoginLogic::CmdLogin(const QString& server, const QString& user, const QString& password)
{
    if (server.isEmpty()) {
        MessageBox(m_texts.mc_StrInputServerName, m_texts.mc_StrMsgTitle, MB_OK);
        return false;
    }
    if (user.isEmpty()) {
        MessageBox(m_texts.mc_StrInputUserName, m_texts.mc_StrMsgTitle, MB_OK);
        return false;
    }
    m_state.strCurServer = server;
    m_state.strCurUser = user;
    m_state.strCurPasswd = password;
    ++m_state.nLoginSerial;
    WriteUserInfo(server, user);
    return true;
}

namespace {
// A value is one line of the file: a line break typed into a name must not
// start a key of its own.
QString oneLine(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return end < 0 ? text : text.left(end);
}
} // namespace

bool WriteUserInfo(const QString& server, const QString& user)
{
    const QString file = programPath(QString::fromLatin1(paths::UserInfo));
    const QString section = QStringLiteral("Userinfo");
    bool ok = WritePrivateProfileString(section, QStringLiteral("server"), oneLine(server), file);
    ok = WritePrivateProfileString(section, QStringLiteral("username"), oneLine(user), file) && ok;
    // The key stays, empty, for the programs that look for it.
    ok = WritePrivateProfileString(section, QStringLiteral("password"), QString(), file) && ok;
    return ok;
}

} // namespace qor::monitor
