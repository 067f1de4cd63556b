#pragma once

#include "MonitorLanguage.h"

#include <QString>

namespace qor::monitor {

class MonitorState;

// The login dialog without its widgets. CmdLogin is also what an unattended
// start calls, as if the values had been typed into the dialog and Login
// pressed.
class FrmLoginLogic
{
public:
    FrmLoginLogic(MonitorState& state, const ModLng& texts);

    QString caption() const { return m_texts.mc_StrLogin; }
    QString serverCaption() const { return m_texts.mc_StrServer; }
    QString userCaption() const { return m_texts.mc_StrUser; }
    QString passwordCaption() const { return m_texts.mc_StrPassed; }
    QString loginCaption() const { return m_texts.mc_StrLogin; }
    QString cancelCaption() const { return m_texts.mc_StrCancel; }

    // Login pressed. An empty server or user name shows its message and
    // gives false (the dialog stays). Otherwise the three texts, as typed,
    // become the current login, the server and the user name are written to
    // Userinfo.ini (never the password; a write that fails is ignored), and
    // the result is true: the dialog closes and the caller connects.
    bool CmdLogin(const QString& server, const QString& user, const QString& password);

private:
    MonitorState& m_state;
    const ModLng& m_texts;
};

// Writes section Userinfo of Userinfo.ini in the program folder: the server,
// the user name and an empty password. False when it cannot be written.
bool WriteUserInfo(const QString& server, const QString& user);

} // namespace qor::monitor
