/*
 * Builds status-bar texts that carry a short form after ShortFormSeparator. SystemStatus puts the
 * system-message label before the message and looks the message up in kShortForms. That table
 * pairs each notice text with its short text, both read from ModLng through member pointers.
 * DownloadStatus builds both forms from the kilobytes left. WholeForm undoes WithShortForm.
 */
#include "StatusText.h"

#include "MonitorLanguage.h"

#include <utility>

namespace qor::monitor {

namespace {

// Each notice the status bar tells as a system message, with its short
// form: one table, so that a notice added is given its short form here.
const std::pair<QString ModLng::*, QString ModLng::*> kShortForms[] = {
    { &ModLng::mc_StrCnnOkCS, &ModLng::mc_StrCnnOkShort },
    { &ModLng::mc_StrCnnBknCS, &ModLng::mc_StrCnnBknShort },
    { &ModLng::mc_StrConn, &ModLng::mc_StrConn },
    { &ModLng::mc_StrNormalDisconn, &ModLng::mc_StrNormalDisconnShort },
    { &ModLng::mc_StrDisconnServerSide, &ModLng::mc_StrDisconnServerSideShort },
    { &ModLng::mc_StrServerStop, &ModLng::mc_StrServerStop },
    { &ModLng::mc_StrFailSendMsg, &ModLng::mc_StrFailSendShort },
    { &ModLng::mc_StrFailRecMsg, &ModLng::mc_StrFailRecShort },
    { &ModLng::mc_StrInvalidUserPwd, &ModLng::mc_StrInvalidUserPwdShort },
    { &ModLng::mc_StrCanntConnServer, &ModLng::mc_StrCanntConnShort },
    { &ModLng::mc_StrLoginRefusedForNow, &ModLng::mc_StrLoginRefusedForNowShort },
    { &ModLng::mc_StrCommuDisconnServerFacp, &ModLng::mc_StrCommuDisconnShort },
    { &ModLng::mc_StrFacpNoReply, &ModLng::mc_StrFacpNoReply },
    { &ModLng::mc_StrCommuOkServerFacp, &ModLng::mc_StrCommuOkShort },
    { &ModLng::mc_StrUnknown, &ModLng::mc_StrUnknown },
};

} // namespace

QString WithShortForm(const QString& whole, const QString& shortForm)
{
    return whole + ShortFormSeparator + shortForm;
}

QString WholeForm(const QString& text)
{
    // Keeps what comes before the first separator; a text without one comes back whole.
    return text.section(ShortFormSeparator, 0, 0);
}

QString SystemStatus(const ModLng& texts, const QString& message)
{
    const QString whole = texts.mc_StrSysMsg + QLatin1Char(':') + message;
    // Entries are tried in table order and the first match wins.
    for (const auto& [notice, shortForm] : kShortForms) {
        const QString& said = texts.*notice;
        // An empty notice is skipped so it cannot match an empty message. A message that adds a
        // reason after ": " still takes the notice's short form: "<refused for now>: busy" gets
        // mc_StrLoginRefusedForNowShort.
        if (!said.isEmpty() && (message == said || message.startsWith(said + QStringLiteral(": "))))
            return WithShortForm(whole, texts.*shortForm);
    }
    return whole;
}

QString DownloadStatus(const ModLng& texts, std::int32_t left)
{
    // For left = 120 the amount is "120K". The whole form is "<downloading>, <left> 120K" and the
    // short form is "<download short>: 120K <left>".
    const QString amount = QStringLiteral("%1K").arg(left);
    return WithShortForm(texts.mc_StrNowDownFile + QStringLiteral(", ") + texts.mc_StrLeft + QLatin1Char(' ') + amount,
        texts.mc_StrDownloadShort + QStringLiteral(": ") + amount + QLatin1Char(' ') + texts.mc_StrLeft);
}

} // namespace qor::monitor
