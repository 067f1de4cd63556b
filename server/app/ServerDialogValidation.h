#pragma once

#include "AccountRules.h"

#include <QString>
#include <QStringList>

#include <vector>

class CFireServerInfo;
class CUserAccount;

// The checks and choices behind the server's settings dialogs, apart from
// the widgets so that they are tested without a window. A check returns the
// message its dialog shows, or an empty text when the input is accepted.
namespace qor {

// ---- Link editor ------------------------------------------------------------
// The editor offers what a link may be given (PanelTypes.h).
// "COM 1" .. "COM 8"; the grids write "Com %d".
QStringList linkEditorPortTexts();
// "1" .. "255".
QStringList linkEditorAddressTexts();
// Position of a type in LinkPanelTypes(), or -1 (no selection).
int linkEditorPanelTypeIndex(int panelType);
// The link editor's OK, in this order: port, type, address, and in add mode
// an address that a link already has. Values of 0 or less mean none chosen.
QString checkLinkInput(const CFireServerInfo& info, int port, int address, int panelType, bool addMode);

// ---- Password prompt --------------------------------------------------------
inline constexpr int MaxPromptPasswordLength = MaxAdminPasswordLength;
enum class PasswordMode { Verify, Change };
// Verify: the administrator or the master password (stored as hashes).
// Change: the password and its confirmation must be equal, letter case
// counting.
QString checkPasswordInput(
    const CFireServerInfo& info, PasswordMode mode, const QString& password, const QString& confirmation);

// ---- User-define dialog -------------------------------------------------------
// The type list's entries (labels of the account kinds, in order).
QStringList userTypeTexts();
// The entry an account's stored type selects: its kind, or else the first
// entry that begins with the text (letter case ignored); -1 for none.
int userTypeIndexFor(const QString& storedType);
// The kind stored for an entry of the type list; empty for -1.
QString userKindAt(int typeIndex);
// The dialog's OK: a name, a type, and a name no other account has.
// edited: the account being edited, null when adding.
QString checkUserInput(const CFireServerInfo& info, const QString& name, int typeIndex, const CUserAccount* edited);

// ---- Language chooser ---------------------------------------------------------
inline constexpr int MaxLanguageNameLength = 199;
// The names of the "*.ini" files of the folder without the extension,
// sorted; an unreadable folder gives none.
QStringList languageEntries(const QString& languageFolder);
// The language button works only when there is a choice to make.
bool languageChoiceAvailable(const QString& languageFolder);
// The language set now: "Sel" of LangSet.ini (default "English", blanks
// trimmed) when the file exists, else the system's language.
QString currentLanguageName();

struct LanguageChoice {
    QString name;
    QString file; // Language/<name>.ini under the program folder
    bool writeSelection = false; // store the name in LangSet.ini
};
// OK of the chooser: an entry picked from the list is taken and stored;
// with none picked (a typed text does not count) the language set now is
// loaded again and nothing is written.
LanguageChoice resolveLanguageChoice(const QString& pickedEntry);
// Writes the selection when the choice asks for it. False when it cannot.
bool storeLanguageChoice(const LanguageChoice& choice);

} // namespace qor
