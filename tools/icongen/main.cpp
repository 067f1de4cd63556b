// icongen: draws the device pictures and the designer's zoom cursors into a
// data folder.
//   icongen <Data folder>   writes DeviceIcons.png, DeviceStates.png, add.cur
//                           and sub.cur
#include "ConsoleLine.h"
#include "DeviceArtwork.h"
#include "DeviceImageLists.h"
#include "ProgramOptions.h"
#include "ZoomCursors.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const qor::ProgramOptions usage { QStringLiteral("icongen"),
        QStringLiteral("usage: icongen DATA_FOLDER   (writes DeviceIcons.png, DeviceStates.png, add.cur and sub.cur)"),
        {}, {}, 1 };
    if (const std::optional<int> status = usage.endStatus(argc, argv))
        return *status;
    // The pictures are drawn into images, never shown: no display is needed,
    // and one that is named but not served must not stop the drawing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        qor::printLine(stderr, usage.usage);
        return 2;
    }
    const QDir dir(args.first());
    const auto writeCursor = [&dir](const char* name, bool zoomIn) {
        const QByteArray bytes
            = qor::icongen::cursorFile(qor::icongen::drawZoomCursor(zoomIn), qor::icongen::kCursorHotSpot);
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
    };
    const bool ok = qor::icongen::iconStrip().save(dir.filePath(qor::DeviceImageLists::IconsFile), "PNG")
        && qor::icongen::stateStrip().save(dir.filePath(qor::DeviceImageLists::StatesFile), "PNG")
        && writeCursor("add.cur", true) && writeCursor("sub.cur", false);
    if (!ok) {
        std::fprintf(stderr, "icongen: cannot write into %s\n", qPrintable(args.first()));
        return 1;
    }
    return 0;
}
