/*
 * Maps panel type codes to the text shown for them, and keeps the fixed list of codes a link may
 * be given. English models take their text from the language globals, so the result follows the
 * last language load. The other known codes give a fixed name.
 */
#include "PanelTypes.h"

#include "ServerLanguage.h"

QString PanelTypeDisplayText(int panelType)
{
    switch (panelType) {
    case PANEL_TYPE_QOR210_CH: return QStringLiteral("QOR210_CH");
    case PANEL_TYPE_QOR210_EN2: return gc_Str212En;
    case PANEL_TYPE_QOR210_EN: return gc_Str210En;
    case PANEL_TYPE_QOR430_CH: return QStringLiteral("QOR430_CH");
    case PANEL_TYPE_QOR430_CH_C: return QStringLiteral("QOR430_CH_C");
    case PANEL_TYPE_QOR430_EN: return gc_Str430En;
    case PANEL_TYPE_QOR430_EN_C: return QStringLiteral("QOR430_EN_C");
    case PANEL_TYPE_QOR4300_CH: return QStringLiteral("QOR4300_CH");
    case PANEL_TYPE_QOR4300_CH_C: return QStringLiteral("QOR4300_CH_C");
    case PANEL_TYPE_QOR4300_EN: return gc_Str4300En;
    case PANEL_TYPE_QOR4300_EN_C: return QStringLiteral("QOR4300_EN_C");
    case PANEL_TYPE_QX6: return gc_StrQX6;
    case PANEL_TYPE_QOR7100_CH: return QStringLiteral("QOR7100_CH");
    case PANEL_TYPE_QOR7100_EN: return gc_Str7100En;
    // Any code without a case gives an empty string, 161 among them.
    default: return {};
    }
}

const std::vector<int>& LinkPanelTypes()
{
    // Built once on the first call and returned by reference. Its order is the order in which
    // choices are offered.
    static const std::vector<int> types { PANEL_TYPE_QOR210_EN, PANEL_TYPE_QOR4300_EN, PANEL_TYPE_QOR210_EN2,
        PANEL_TYPE_QX6 };
    return types;
}
