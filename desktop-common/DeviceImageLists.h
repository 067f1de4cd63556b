#pragma once

#include <QImage>
#include <QString>
#include <QVector>

namespace qor {

// The device pictures that both desktop programs draw plans with, loaded from
// two strips in the data folder: DeviceIcons.png holds icon numbers 1 to 92
// side by side, DeviceStates.png the four state pictures of each icon number
// n at positions 4 x (n - 1) + k, k = 1 untinted, 2 red, 3 magenta,
// 4 yellow. Every picture is 32 x 32 pixels; the key colour (ModBitmap.h)
// marks where the plan shows through.
class DeviceImageLists
{
public:
    static constexpr int IconCount = 92;
    static constexpr int StatesPerIcon = 4;
    static constexpr int StateCount = IconCount * StatesPerIcon;
    static constexpr int IconSize = 32;
    static constexpr char IconsFile[] = "DeviceIcons.png";
    static constexpr char StatesFile[] = "DeviceStates.png";

    enum State { Normal = 1, Red = 2, Magenta = 3, Yellow = 4 };

    // Loads both strips from the folder (by default the program's Data
    // folder). False, with nothing loaded, when a file is missing or not a
    // strip of the expected size.
    bool load(const QString& dataFolder = QString());
    bool isLoaded() const { return m_icons.size() == IconCount; }

    // Icon number 1 to 92 (an ImageID of 0 means icon 1 to the callers);
    // a null image outside that range.
    QImage icon(int number) const;
    // State picture at its 1-based position 1 to 368, or by icon number and
    // state; a null image outside the range.
    QImage statePicture(int index) const;
    QImage statePicture(int number, State state) const { return statePicture(StatesPerIcon * (number - 1) + state); }

    // Cuts a strip into its pictures of IconSize x IconSize.
    static QVector<QImage> splitStrip(const QImage& strip, int count);

private:
    QVector<QImage> m_icons;
    QVector<QImage> m_states;
};

} // namespace qor
