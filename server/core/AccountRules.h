#pragma once

#include <QString>
#include <QStringList>

class CFireServerInfo;
class CUserAccount;

// The rules of user accounts that the users dialogs apply.
//
// An account's type is stored as the client kind it admits, the word the
// client sends at login: "Local" and "Remote" (the monitoring client, by
// where it runs), "QorAPI" (API clients) and "QorOPC" (OPC clients). The
// language texts gc_StrApi and gc_StrOpc are only the labels shown for the
// last two, so a translated or differently cased label never locks those
// clients out.
namespace qor {

inline constexpr char KindLocal[] = "Local";
inline constexpr char KindRemote[] = "Remote";
inline constexpr char KindApi[] = "QorAPI";
inline constexpr char KindOpc[] = "QorOPC";

// The longest administrator password the server window's prompt takes: one
// set without the window (qor-server-account) may be no longer, or it could
// never be typed there.
inline constexpr int MaxAdminPasswordLength = 10;

// The kinds in the order the type list offers them.
QStringList accountKinds();

// The text shown for a kind: "Local", "Remote", gc_StrApi, gc_StrOpc; any
// other kind as it stands.
QString accountTypeLabel(const QString& kind);

// The kind a type text names: a kind (letter case ignored) or a label of the
// loaded language (as older configuration files stored them); any other
// text unchanged.
QString accountKindFromText(const QString& text);

// Index of a kind in accountKinds(), or -1.
int accountKindIndex(const QString& kind);

// mc_StrMonAndContrl for a privilege other than 0, else mc_StrMonitor.
QString privilegeLabel(int privilege);

enum class AccountInputError { None, EmptyName, EmptyType, NameTaken };

// The check of the user-define dialog's OK: a name and a type are needed,
// and the name (compared with letter case) may not be another account's.
// edited is the account being edited (it may keep its own name), or null
// when adding.
AccountInputError checkAccountInput(
    const CFireServerInfo& info, const QString& name, const QString& type, const CUserAccount* edited);

// The message the dialog shows: mc_StrInputUser, mc_StrInputUserType,
// mc_StrUserExist; empty for None.
QString accountInputMessage(AccountInputError error);

} // namespace qor
