/*
 * Holds the logic behind the settings dialogs as free functions. These build the list texts for
 * the link and user editors, map combo positions to stored values and back, run the OK checks, and
 * scan the language folder and read and write LangSet.ini. Each check returns a message or an
 * empty string, and each dialog shows the message and stays open. The language functions work as a
 * chain: languageEntries fills the chooser, currentLanguageName gives the default,
 * resolveLanguageChoice builds the result and storeLanguageChoice writes it.
 */
#include "ServerDialogValidation.h"

#include "AccountRules.h"
#include "CFireServerInfo.h"
#include "LanguageIds.h"
#include "LanguageText.h"
#include "PanelTypes.h"
#include "PathNames.h"
#include "Profile.h"
#include "ProgramFolder.h"
#include "ServerLanguage.h"

#include <QDir>
#include <QFile>

namespace qor {

QStringList linkEditorPortTexts()
{
    QStringList texts;
    // Position i of this list stands for port i+1, the same offset CSystemConfigDlg uses.
    for (int port = 1; port <= LinkPortCount; ++port)
        texts << QStringLiteral("COM %1").arg(port);
    return texts;
}

QStringList linkEditorAddressTexts()
{
    QStringList texts;
    for (int address = 1; address <= LinkAddressCount; ++address)
        texts << QString::number(address);
    return texts;
}

int linkEditorPanelTypeIndex(int panelType)
{
    const auto& types = LinkPanelTypes();
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i] == panelType)
            return int(i);
    }
    // A type that is not in LinkPanelTypes() gives -1, which leaves the type combo unselected.
    return -1;
}

QString checkLinkInput(const CFireServerInfo& info, int port, int address, int panelType, bool addMode)
{
    if (port <= 0)
        return mc_StrSelPort;
    if (panelType <= 0)
        return mc_StrSelProType;
    if (address <= 0)
        return mc_StrSelFACPAdd;
    // This runs only in add mode, because the editor disables the address when a link is edited.
    if (addMode) {
        for (const auto& link : info.m_arrLinks) {
            if (link->m_nAddress == address)
                return mc_StrFACPAddExist;
        }
    }
    return {};
}

QString checkPasswordInput(
    const CFireServerInfo& info, PasswordMode mode, const QString& password, const QString& confirmation)
{
    if (mode == PasswordMode::Verify)
        return info.CheckAdminPassword(password) ? QString() : mc_StrPwdNotCorrent;
    return password == confirmation ? QString() : mc_StrConfirmNotCorr;
}

QStringList userTypeTexts()
{
    QStringList texts;
    for (const QString& kind : accountKinds())
        texts << accountTypeLabel(kind);
    return texts;
}

int userTypeIndexFor(const QString& storedType)
{
    // The stored text is first read as a kind; the prefix match on the labels runs only when that
    // fails.
    const int byKind = accountKindIndex(accountKindFromText(storedType));
    if (byKind >= 0)
        return byKind;
    const QStringList texts = userTypeTexts();
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).startsWith(storedType, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

QString userKindAt(int typeIndex)
{
    const QStringList kinds = accountKinds();
    return typeIndex >= 0 && typeIndex < kinds.size() ? kinds.at(typeIndex) : QString();
}

QString checkUserInput(const CFireServerInfo& info, const QString& name, int typeIndex, const CUserAccount* edited)
{
    return accountInputMessage(checkAccountInput(info, name, userKindAt(typeIndex), edited));
}

QStringList languageEntries(const QString& languageFolder)
{
    QDir dir(languageFolder);
    if (languageFolder.isEmpty() || !dir.exists())
        return {};
    QStringList names;
    const QStringList files
        = dir.entryList({ QStringLiteral("*.ini") }, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    // The last four characters are cut off, so "Deutsch.ini" becomes "Deutsch", and the name is
    // then cut to MaxLanguageNameLength.
    for (const QString& file : files)
        names << file.left(file.size() - 4).left(MaxLanguageNameLength);
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool languageChoiceAvailable(const QString& languageFolder)
{
    // At least two files are needed, since a single file leaves nothing to choose.
    return languageEntries(languageFolder).size() >= 2;
}

QString currentLanguageName()
{
    const QString langSet = programPath(QString::fromLatin1(paths::LangSet));
    if (QFile::exists(langSet)) {
        return GetPrivateProfileString(QStringLiteral("Language"), QStringLiteral("Sel"), QStringLiteral("English"),
            MaxLanguageNameLength + 1, langSet)
            .trimmed();
    }
    // Without LangSet.ini, the system language's name is used, cut to the same limit.
    return LanguageNameFromLangId(systemDefaultLangId()).left(MaxLanguageNameLength);
}

LanguageChoice resolveLanguageChoice(const QString& pickedEntry)
{
    LanguageChoice choice;
    choice.writeSelection = !pickedEntry.isEmpty();
    // Picking "Deutsch" gives the name "Deutsch" with writeSelection true; an empty pick re-reads
    // the current language and marks nothing for writing.
    choice.name = choice.writeSelection ? pickedEntry.left(MaxLanguageNameLength) : currentLanguageName();
    choice.file = languageFilePath(choice.name);
    return choice;
}

bool storeLanguageChoice(const LanguageChoice& choice)
{
    // Having nothing to write counts as success.
    if (!choice.writeSelection)
        return true;
    return WritePrivateProfileString(QStringLiteral("Language"), QStringLiteral("Sel"), choice.name,
        programPath(QString::fromLatin1(paths::LangSet)));
}

} // namespace qor
