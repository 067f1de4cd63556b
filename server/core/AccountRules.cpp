/*
 * Converts account types between the stored kind words and the labels that are shown, and checks
 * the user dialog's input before an account is added or changed. accountKinds() is the one list
 * that kind matching and index lookup both go through, so any kind added there applies to both.
 */
#include "AccountRules.h"

#include "CFireServerInfo.h"
#include "ServerLanguage.h"

namespace qor {

QStringList accountKinds()
{
    return { QString::fromLatin1(KindLocal), QString::fromLatin1(KindRemote), QString::fromLatin1(KindApi),
        QString::fromLatin1(KindOpc) };
}

QString accountTypeLabel(const QString& kind)
{
    if (kind == QLatin1String(KindApi))
        return gc_StrApi;
    if (kind == QLatin1String(KindOpc))
        return gc_StrOpc;
    return kind;
}

QString accountKindFromText(const QString& text)
{
    for (const QString& kind : accountKinds()) {
        // Kinds are tried before labels, so a language label that equals a kind word resolves to
        // that kind; for example, "qorapi" gives "QorAPI".
        if (text.compare(kind, Qt::CaseInsensitive) == 0)
            return kind;
    }
    if (!text.isEmpty() && text == gc_StrApi)
        return QString::fromLatin1(KindApi);
    if (!text.isEmpty() && text == gc_StrOpc)
        return QString::fromLatin1(KindOpc);
    // Unknown text is kept rather than dropped; accountKindIndex then returns -1 for it.
    return text;
}

int accountKindIndex(const QString& kind)
{
    // indexOf compares exactly, including letter case, so the kind should first be normalised
    // through accountKindFromText.
    return int(accountKinds().indexOf(kind));
}

QString privilegeLabel(int privilege)
{
    return privilege != 0 ? mc_StrMonAndContrl : mc_StrMonitor;
}

AccountInputError checkAccountInput(
    const CFireServerInfo& info, const QString& name, const QString& type, const CUserAccount* edited)
{
    if (name.isEmpty())
        return AccountInputError::EmptyName;
    if (type.isEmpty())
        return AccountInputError::EmptyType;
    // The empty checks come first, so an empty name reports EmptyName even if an account already
    // has that name; the first clash ends the scan.
    for (const auto& account : info.m_arrUsers) {
        if (account.get() != edited && account->m_strName == name)
            return AccountInputError::NameTaken;
    }
    return AccountInputError::None;
}

QString accountInputMessage(AccountInputError error)
{
    switch (error) {
    case AccountInputError::EmptyName:
        return mc_StrInputUser;
    case AccountInputError::EmptyType:
        return mc_StrInputUserType;
    case AccountInputError::NameTaken:
        return mc_StrUserExist;
    // None leaves the switch and reaches the empty return, as does any value outside the enum.
    case AccountInputError::None:
        break;
    }
    return {};
}

} // namespace qor
