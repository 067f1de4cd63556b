#pragma once

#include "MonitorLanguage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace qor::monitor {

class FireApiLink;
class MonitorState;
struct ClsSyslog;

// The history query window without its widgets: the filter lists, the
// text of the system-log query, and the layout of the A4 printout.
class FrmHistoryLogic
{
public:
    FrmHistoryLogic(MonitorState& state, FireApiLink& link, const ModLng& texts);

    QString caption() const { return m_texts.mc_StrHisLog; }
    // The five column headings: user, panel, action, content, time.
    QStringList columnCaptions() const;
    // One list row of a log row, in the columns' order.
    static std::array<QString, 5> rowOf(const ClsSyslog& log);

    // "All", then the panel ids of the loaded project. "All" is always
    // there and is the first choice.
    QStringList PanelEntries() const;
    // "All", then the action words the server writes, by project type.
    QStringList ActionEntries() const;

    // The query for a panel text, an action text and the time range, as the
    // server recognises it; a panel or action equal to "All" (exactly) sets
    // no condition, and every single quote of a value is doubled.
    QString BuildQuery(const QString& panel, const QString& action, const QDateTime& from, const QDateTime& to) const;
    // Sends the query; false when the control did not send it (then no row
    // comes). Rows of an earlier query not yet listed are dropped.
    bool Query(const QString& panel, const QString& action, const QDateTime& from, const QDateTime& to);

    // The time text of the query: "%Y-%m-%d %H:%M:%S".
    static QString timeText(const QDateTime& time);

private:
    MonitorState& m_state;
    FireApiLink& m_link;
    const ModLng& m_texts;
};

// The printout on A4, in millimetres: a heading line on the first page,
// then one line per row, 27 rows on the first page and 28 on every later
// one.
struct HistoryPrintText {
    double x = 0; // mm from the left
    int y = 0; // mm from the top, of the text's top
    QString text;
};
using HistoryPrintPage = std::vector<HistoryPrintText>;

inline constexpr double HistoryPageWidthMm = 210;
inline constexpr double HistoryPageHeightMm = 297;
inline constexpr int HistoryFontPoints = 12;

std::vector<HistoryPrintPage> HistoryPrintLayout(const ModLng& texts, const std::vector<std::array<QString, 5>>& rows);

} // namespace qor::monitor
