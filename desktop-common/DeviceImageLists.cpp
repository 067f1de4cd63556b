/*
 * Cuts two horizontal picture strips, read from the data folder, into 1-based lists of square
 * device icons and state pictures. load replaces both lists together, and only when both strips
 * have exactly the expected size. If either one does not, it empties both lists, so a half-loaded
 * pair never remains. Lookups outside 1..size return a null image.
 */
#include "DeviceImageLists.h"

#include "PathNames.h"
#include "ProgramFolder.h"

#include <QDir>

namespace qor {

QVector<QImage> DeviceImageLists::splitStrip(const QImage& strip, int count)
{
    QVector<QImage> pictures;
    // With count 3 the strip must be 3 × IconSize wide and IconSize tall. Any other size gives an
    // empty vector, which load treats as failure.
    if (strip.width() != IconSize * count || strip.height() != IconSize)
        return pictures;
    // RGB32 has no alpha channel, so every cut picture is opaque.
    const QImage rgb = strip.convertToFormat(QImage::Format_RGB32);
    pictures.reserve(count);
    for (int i = 0; i < count; ++i)
        pictures.append(rgb.copy(i * IconSize, 0, IconSize, IconSize));
    return pictures;
}

bool DeviceImageLists::load(const QString& dataFolder)
{
    // An empty argument falls back to the data directory under the program folder.
    const QDir folder(dataFolder.isEmpty() ? programPath(QString::fromLatin1(paths::DataDir)) : dataFolder);
    QVector<QImage> icons = splitStrip(QImage(folder.filePath(QString::fromLatin1(IconsFile))), IconCount);
    QVector<QImage> states = splitStrip(QImage(folder.filePath(QString::fromLatin1(StatesFile))), StateCount);
    if (icons.size() != IconCount || states.size() != StateCount) {
        m_icons.clear();
        m_states.clear();
        return false;
    }
    m_icons = std::move(icons);
    m_states = std::move(states);
    return true;
}

QImage DeviceImageLists::icon(int number) const
{
    if (number < 1 || number > m_icons.size())
        return {};
    return m_icons.at(number - 1);
}

QImage DeviceImageLists::statePicture(int index) const
{
    if (index < 1 || index > m_states.size())
        return {};
    return m_states.at(index - 1);
}

} // namespace qor
