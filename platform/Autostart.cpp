/*
 * Builds and removes XDG autostart entries. autostartEntryPath picks the file from a stem and a
 * folder, falling back to autostartFolder. writeAutostartEntry fills in the entry's text, escaping
 * the name with escapeValue and quoting the program with desktopExecValue, and saves the file in
 * one step.
 */
#include "Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace qor {

namespace {

// Escapes of a string value: backslash and the control characters.
QString escapeValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString autostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, so with a home of /home/u the folder is
    // /home/u/.config/autostart.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString autostartEntryPath(const QString& fileStem, const QString& folder)
{
    return QDir(folder.isEmpty() ? autostartFolder() : folder).filePath(fileStem + QStringLiteral(".desktop"));
}

QString desktopExecValue(const QString& program)
{
    // Inside double quotes the characters " ` $ and \ take a backslash; a
    // literal % is written %% because Exec gives % a meaning of its own.
    QString quoted = QStringLiteral("\"");
    // Quoting runs first and string escaping after it, so a backslash added here is doubled again:
    // a$b becomes "a\$b" inside the quotes and "a\\$b" in the file.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeValue(quoted);
}

bool writeAutostartEntry(
    const QString& fileStem, const QString& displayName, const QString& program, const QString& folder)
{
    const QString path = autostartEntryPath(fileStem, folder);
    // The folder may not exist yet for a new account, so it is made before the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(displayName), desktopExecValue(program));
    file.write(text.toUtf8());
    // Until commit the text goes to a temporary file, so an existing entry stays whole if writing
    // fails; commit puts the new file in place and returns false on any error.
    return file.commit();
}

bool removeAutostartEntry(const QString& fileStem, const QString& folder)
{
    const QString path = autostartEntryPath(fileStem, folder);
    // A missing entry counts as removed, so calling this twice returns true both times.
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace qor
