#pragma once

#include <QString>

#include <vector>

// Panel type codes of the panel table and the links.
inline constexpr int PANEL_TYPE_QOR210_CH = 20;
inline constexpr int PANEL_TYPE_QOR210_EN2 = 22;
inline constexpr int PANEL_TYPE_QOR210_EN = 25;
inline constexpr int PANEL_TYPE_QOR430_CH = 50;
inline constexpr int PANEL_TYPE_QOR430_CH_C = 51;
inline constexpr int PANEL_TYPE_QOR430_EN = 55;
inline constexpr int PANEL_TYPE_QOR430_EN_C = 56;
inline constexpr int PANEL_TYPE_QOR4300_CH = 150;
inline constexpr int PANEL_TYPE_QOR4300_CH_C = 151;
inline constexpr int PANEL_TYPE_QOR4300_EN = 155;
inline constexpr int PANEL_TYPE_QOR4300_EN_C = 156;
inline constexpr int PANEL_TYPE_QX6 = 160;
inline constexpr int PANEL_TYPE_QX6_161 = 161;
inline constexpr int PANEL_TYPE_QOR7100_CH = 190;
inline constexpr int PANEL_TYPE_QOR7100_EN = 195;

// The text shown for a panel type in the panels grid and the link dialog;
// empty for a code without one.
QString PanelTypeDisplayText(int panelType);

// What a link may be given, in the server's window and in
// qor-server-account alike: a serial port of 1 to LinkPortCount, a panel
// address of 1 to LinkAddressCount and one of LinkPanelTypes(), in the
// order the window offers them.
inline constexpr int LinkPortCount = 8;
inline constexpr int LinkAddressCount = 255;
const std::vector<int>& LinkPanelTypes();
