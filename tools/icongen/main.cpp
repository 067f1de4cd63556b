// icongen: draws the device pictures into a data folder.
//   icongen <Data folder>   writes DeviceIcons.png and DeviceStates.png
#include "DeviceArtwork.h"
#include "DeviceImageLists.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: icongen <Data folder>\n");
        return 2;
    }
    const QDir dir(args.first());
    const bool ok = qor::icongen::iconStrip().save(dir.filePath(qor::DeviceImageLists::IconsFile), "PNG")
        && qor::icongen::stateStrip().save(dir.filePath(qor::DeviceImageLists::StatesFile), "PNG");
    if (!ok) {
        std::fprintf(stderr, "icongen: cannot write into %s\n", qPrintable(args.first()));
        return 1;
    }
    return 0;
}
