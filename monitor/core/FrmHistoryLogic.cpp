/*
 * Supplies the history window's headings and filter lists, builds the system-log query text from a
 * panel, an action and a time range, and sends it through the FireApi link after dropping earlier
 * unlisted rows. Both lists start with the "All" text, which BuildQuery turns into no condition.
 * HistoryPrintLayout places the heading and row texts on A4 pages in millimetres.
 */
#include "FrmHistoryLogic.h"

#include "ClsQorFire.h"
#include "FireApiLink.h"
#include "MonitorEvents.h"
#include "MonitorState.h"

#include <cmath>
#include <exception>

namespace qor::monitor {

namespace {

QString quoted(QString value)
{
    // The value stays one string literal whatever it holds.
    value.replace(QLatin1Char('\''), QLatin1String("''"));
    return value;
}

// Vertical positions are whole millimetres, halves to the even one.
int wholeMm(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

FrmHistoryLogic::FrmHistoryLogic(MonitorState& state, FireApiLink& link, const ModLng& texts)
    : m_state(state)
    , m_link(link)
    , m_texts(texts)
{
}

QStringList FrmHistoryLogic::columnCaptions() const
{
    return { m_texts.mc_StrUser, m_texts.mc_StrFACP, m_texts.mc_StrAction, m_texts.mc_StrContent, m_texts.mc_StrTime };
}

std::array<QString, 5> FrmHistoryLogic::rowOf(const ClsSyslog& log)
{
    return { log.user, log.controller, log.action, log.content, log.atime };
}

QStringList FrmHistoryLogic::PanelEntries() const
{
    QStringList entries { m_texts.mc_StrAll };
    // Panel ids follow the order of colControllers.
    for (std::int16_t id : m_state.colControllers)
        entries << QString::number(id);
    return entries;
}

QStringList FrmHistoryLogic::ActionEntries() const
{
    const ModLng& t = m_texts;
    // Type 1 replaces the Action entry by Supervise and Plant and adds three more; these five are
    // English literals, not texts of the language.
    if (m_state.m_nZoneType == 1) {
        return { t.mc_StrAll, t.mc_ConstStrFire, t.mc_ConstStrFault, t.mc_ConstStrIsolate, t.mc_ConstStrRelease,
            t.mc_ConstStrStart, t.mc_ConstStrStop, QStringLiteral("Supervise"), QStringLiteral("Plant"),
            t.mc_ConstStrRestore, t.mc_ConstStrReset, t.mc_ConstStrMute, t.mc_ConstStrAdjust, t.mc_ConstStrConnect,
            QStringLiteral("Evacuate"), QStringLiteral("Silence"), QStringLiteral("ReSilence") };
    }
    return { t.mc_StrAll, t.mc_ConstStrFire, t.mc_ConstStrFault, t.mc_ConstStrIsolate, t.mc_ConstStrRelease,
        t.mc_ConstStrStart, t.mc_ConstStrStop, t.mc_ConstStrAction, t.mc_ConstStrRestore, t.mc_ConstStrReset,
        t.mc_ConstStrMute, t.mc_ConstStrAdjust, t.mc_ConstStrConnect };
}

QString FrmHistoryLogic::timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FrmHistoryLogic::BuildQuery(
    const QString& panel, const QString& action, const QDateTime& from, const QDateTime& to) const
{
    const bool anyPanel = panel == m_texts.mc_StrAll;
    const bool anyAction = action == m_texts.mc_StrAll;
    QString sql = QStringLiteral("select * from syslog");
    if (!anyPanel)
        sql += QStringLiteral(" where controller = '") + quoted(panel) + QLatin1Char('\'');
    if (!anyAction) {
        // The first condition written takes "where", any later one "and"; the time range is always
        // added.
        sql += anyPanel ? QStringLiteral(" where action = '") : QStringLiteral(" and action = '");
        sql += quoted(action) + QLatin1Char('\'');
    }
    sql += anyPanel && anyAction ? QStringLiteral(" where  atime >='") : QStringLiteral(" and atime >='");
    sql += timeText(from) + QStringLiteral("' and atime <= '") + timeText(to) + QLatin1Char('\'');
    sql += QStringLiteral(" order by atime");
    return sql;
}

bool FrmHistoryLogic::Query(const QString& panel, const QString& action, const QDateTime& from, const QDateTime& to)
{
    const QString sql = BuildQuery(panel, action, from, to);
    // Rows of an earlier answer still waiting to be listed belong to that
    // query, not to this one.
    m_state.colSyslogs.Clear();
    try {
        return m_link.FireApi().GetSystemlog(sql);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<HistoryPrintPage> HistoryPrintLayout(const ModLng& texts, const std::vector<std::array<QString, 5>>& rows)
{
    const double W = HistoryPageWidthMm;
    const double H = HistoryPageHeightMm;
    // The line step: 297 / 30 = 9.9 mm, which makes headingY 10.
    const double d = H / 30;
    std::vector<HistoryPrintPage> pages(1);
    const int headingY = wholeMm(d);
    // The heading columns stand where they always have, a little apart from
    // the row columns below them.
    pages.back().push_back({ W / 30, headingY, texts.mc_StrUser });
    pages.back().push_back({ 10 * W / 60, headingY, texts.mc_StrFACP });
    pages.back().push_back({ 17 * W / 60, headingY, texts.mc_StrAction });
    pages.back().push_back({ 42 * W / 60, headingY, texts.mc_StrContent });
    // Heading and row columns do not share positions: e.g. the Time heading is at 27W/60 = 94.5
    // mm, the row times at 23W/60 = 80.5 mm, with content to their right.
    pages.back().push_back({ 27 * W / 60, headingY, texts.mc_StrTime });

    int y = wholeMm(H / 15);
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& row = rows[i];
        HistoryPrintPage& page = pages.back();
        page.push_back({ W / 30, y, row[0] });
        page.push_back({ 12 * W / 60, y, row[1] });
        page.push_back({ 17 * W / 60, y, row[2] });
        page.push_back({ 23 * W / 60, y, row[4] });
        page.push_back({ 37 * W / 60, y, row[3] });
        // Rounding keeps the step at 10 mm: 20 + 9.9 gives 30, then 40, and so on up to 280.
        y = wholeMm(y + d);
        // A new page only when another row is to come: a full last page
        // leaves no empty one behind.
        if (y > 0.95 * H) {
            y = headingY;
            if (i + 1 < count)
                pages.emplace_back();
        }
    }
    return pages;
}

} // namespace qor::monitor
