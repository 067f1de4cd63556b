#pragma once

#include <QString>

#include <cstdint>

namespace qor::monitor {

struct ModLng;

// A text of the status bar may carry a short form that says the same, after
// the whole text, behind this separator (Qt's length variants): a pane too
// narrow for the whole text shows the short form, the whole one in its
// tooltip, and never a text cut off mid-word.
inline constexpr QChar ShortFormSeparator(0x9C);

// `whole` with `shortForm` after it.
QString WithShortForm(const QString& whole, const QString& shortForm);

// The part of a status text shown where there is room for all of it.
QString WholeForm(const QString& text);

// The status bar's system message "System message:<message>", with the
// short form the language gives `message`: the connection's notices, a
// refusal for now with its reason after the notice.
QString SystemStatus(const ModLng& texts, const QString& message);

// The status bar's text of a project download with `left` kilobytes to
// come.
QString DownloadStatus(const ModLng& texts, std::int32_t left);

} // namespace qor::monitor
