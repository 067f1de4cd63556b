// The project file: config.xml in the project folder, with the pictures of
// the project and its zones beside it. Readers (the designer and the
// monitoring client) take zone and device attributes by position, so the
// order of the attributes written here is part of the format.
#include "ModPublic.h"

#include "DesignerView.h"
#include "FileOperation.h"
#include "MessageBox.h"
#include "PathNames.h"
#include "PlainFileName.h"
#include "ProgramFolder.h"
#include "Rounding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>

namespace qor::designer {

namespace {

// The characters a project name may not contain; bInvalidName rejects a name holding any one of
// them.
constexpr char kNameRule[] = "~`!@#$%^&*()_-+=|\\<,>.?/:;'\"";

// Returns what follows the last '/' or '\\', whichever comes later, so both separators work; with
// neither, lastIndexOf gives -1 and mid(0) returns the whole string. Example: "C:\pics\Plan.png"
// gives "Plan.png".
QString fileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// Compares byte for byte in 64 KiB blocks. Files of different size, or either one failing to open,
// count as different, so pictureIntoProject picks a new numbered name instead of reusing the file.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Integer attribute text: a number, rounded half to even; nothing when it is
// not a number or does not fit.
template <typename Int> std::optional<Int> toInteger(QStringView text)
{
    bool ok = false;
    // The text is read as a double first, so " 7 " and "12.5" are both accepted. roundHalfEven
    // turns 2.5 into 2 and 3.5 into 4. A value that does not fit Int, such as 40000 for
    // std::int16_t, throws overflow_error, which is caught below.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    try {
        return roundHalfEven<Int>(value);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// Parses "true" or "false" in any letter case, or else a number, where any non-zero value is true
// ("0.0" gives false, "2" gives true). Other text, such as "yes", gives nothing, so the caller
// keeps its default.
std::optional<bool> toBoolean(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value != 0;
}

// Reads by position, not by name, because zone and device attributes follow the order SaveProject
// writes. A missing position or an unparsable value leaves member as it was, which is the default
// of a freshly made object.
template <typename Int> void readInt(const QXmlStreamAttributes& attrs, int position, Int& member)
{
    if (position < attrs.size()) {
        if (const auto v = toInteger<Int>(attrs.at(position).value()))
            member = *v;
    }
}

// The same positional rule for text: a missing attribute leaves member unchanged, and an empty one
// sets it empty.
void readText(const QXmlStreamAttributes& attrs, int position, QString& member)
{
    if (position < attrs.size())
        member = attrs.at(position).value().toString();
}

// A picture attribute names a file of the project folder. Anything else (a
// path, "..") is dropped: a crafted file must not make Save copy a file from
// elsewhere into the project, nor Issue send it to the clients.
QString absolutePicture(const QString& folder, const QString& name)
{
    return IsPlainFileName(name) ? folder + QLatin1Char('/') + name : QString();
}

// A project as read from its file, before it takes the place of the current one.
struct ReadProject {
    QString name;
    // Both sizes come from the root's width and height, which OpenProject requires.
    std::int16_t width = 0;
    std::int16_t height = 0;
    QString picture;
    QList<ZonePtr> zones;
};

} // namespace

QString ModPublic::nameRuleChars()
{
    return QString::fromLatin1(kNameRule);
}

// Returns true as soon as any character of name is a rule character. An empty name passes here;
// bReservedProjectName rejects it.
bool ModPublic::bInvalidName(const QString& name)
{
    const QString rule = nameRuleChars();
    for (const QChar c : name) {
        if (rule.contains(c))
            return true;
    }
    return false;
}

// A name is reserved when it is blank after trimming, or equal in any letter case to
// paths::ProjectDir, LanguageDir or DataDir. SaveProject refuses such names for a new project.
bool ModPublic::bReservedProjectName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return true;
    for (const char* folder : { paths::ProjectDir, paths::LanguageDir, paths::DataDir }) {
        if (n.compare(QLatin1String(folder), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns 1 as soon as any device of any zone has ControllerType 160 or 22, and 0 otherwise,
// including for a project with no zones. SaveProject stamps the result on every zone.
std::int16_t ModPublic::ProjectType() const
{
    for (const ZonePtr& zone : colZones) {
        for (const DevicePtr& d : zone->devices) {
            if (d->ControllerType == 160 || d->ControllerType == 22)
                return 1;
        }
    }
    return 0;
}

// Empties each zone's selection and device list before the collection itself is cleared, then
// resets the tree to a single root named after the project. bNewPrj makes the next SaveProject
// check the name and derive the folder from it.
bool ModPublic::NewProject(const QString& name)
{
    for (const ZonePtr& zone : colZones) {
        zone->seldevs.Clear();
        zone->devices.Clear();
        zone->lastseldev.reset();
    }
    curZone.reset();
    colZones.Clear();
    strPrjName = name;
    if (m_view) {
        m_view->treeClear();
        m_view->deviceListClear();
        m_view->treeAddRoot(name);
    }
    bNewPrj = true;
    return true;
}

// Puts a picture into the project folder under a lower-case name and returns that name for the
// file. fullPath is rewritten to point at the project copy; taken collects the names already used
// during this save.
QString ModPublic::pictureIntoProject(QString& fullPath, const QString& folder, QStringList& taken)
{
    // Clients get the pictures under lower-case names; the name stored in
    // the file is the name the picture has in the project folder.
    const QString original = fileNameOf(fullPath).toLower();
    // This shortcut holds only when fullPath already is the folder plus the lower-case name.
    if (folder + QLatin1Char('/') + original == fullPath) {
        taken << original;
        return original;
    }
    const QFileInfo base(original);
    const QString stem = base.completeBaseName();
    const QString suffix = base.suffix().isEmpty() ? QString() : QLatin1Char('.') + base.suffix();
    QString name = original;
    // Tries the plain name, then stem_2, stem_3 and so on. Example: if plan.png is held by a
    // different picture, the result is plan_2.png; if plan_2.png also holds other content,
    // plan_3.png.
    for (int n = 2;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + name;
        // Free, or already holding this very picture (an earlier save, or a
        // second zone with the same picture).
        if (!taken.contains(name) && !QFileInfo::exists(candidate))
            break;
        // A name already used in this save, or an existing file, is reused only when that file
        // holds the same bytes.
        if (QFileInfo::exists(candidate) && sameContent(fullPath, candidate))
            break;
        name = stem + QLatin1Char('_') + QString::number(n) + suffix;
    }
    const QString target = folder + QLatin1Char('/') + name;
    // The target exists here only if it holds the same bytes, so it is never copied over. If the
    // copy fails, fullPath stays unchanged, but the name is still returned and marked taken.
    if (QFileInfo::exists(target) || CopyOneFile(fullPath, target))
        fullPath = target;
    taken << name;
    return name;
}

bool ModPublic::SaveProject()
{
    // Both are reset so that, after a false return, the caller can tell an error (m_lastSaveError
    // is set) from the user declining to overwrite (m_saveDeclined).
    m_lastSaveError.clear();
    m_saveDeclined = false;
    QString folder = strPrjPath;
    if (bNewPrj) {
        if (bReservedProjectName(strPrjName) || bInvalidName(strPrjName)) {
            m_lastSaveError = texts.mc_StrPrjBadName.arg(strPrjName);
            return false;
        }
        // A new project's folder comes from its name. An existing config.xml there is replaced
        // only if the user answers yes; No is the default button.
        folder = programPath(strPrjName);
        const QString existing = folder + QLatin1Char('/') + QLatin1String(paths::ProjectFile);
        if (QFileInfo::exists(existing)) {
            const QString text = texts.mc_StrPrjFolderTaken.arg(QDir::toNativeSeparators(folder));
            if (MessageBox(text, texts.gc_StrMsgTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                m_saveDeclined = true;
                return false;
            }
        }
        // strPrjPath takes the new folder before the folder is made and the file written, so it
        // holds that folder even if a later step fails.
        strPrjPath = folder;
        MakeDirPath(folder);
    }
    // Catches an existing project whose folder is gone, and a new folder that MakeDirPath could
    // not create.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        m_lastSaveError = texts.mc_StrPrjFolderFail.arg(QDir::toNativeSeparators(folder));
        return false;
    }

    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(false);
    // A single taken list serves the project picture and every zone picture, so two different
    // pictures with the same name end up with distinct names.
    QStringList taken;
    w.writeStartElement(QStringLiteral("project"));
    w.writeAttribute(QStringLiteral("name"), strPrjName);
    w.writeAttribute(QStringLiteral("width"), QString::number(m_NormalX));
    w.writeAttribute(QStringLiteral("height"), QString::number(m_NormalY));
    // backpic is always written, empty when there is no picture, because OpenProject rejects a
    // root without it.
    w.writeAttribute(
        QStringLiteral("backpic"), strPrjPic.isEmpty() ? QString() : pictureIntoProject(strPrjPic, folder, taken));
    // The monitoring client applies a networked panel's group events to the
    // whole network; it learns which panels form it here. Read by name, the
    // attribute is passed over by readers that do not know it, and a site
    // without a network writes the file as before.
    if (!netPanels.empty()) {
        // Panel numbers are joined by single spaces; for example, panels 1, 3 and 7 give "1 3 7".
        QStringList addresses;
        for (const std::int16_t panel : netPanels)
            addresses << QString::number(panel);
        w.writeAttribute(QStringLiteral("network"), addresses.join(QLatin1Char(' ')));
    }
    // The type is computed once, so every zone is written with the same type.
    const std::int16_t type = ProjectType();
    for (const ZonePtr& zone : colZones) {
        zone->nType = type;
        w.writeStartElement(QStringLiteral("zone"));
        // OpenProject reads these back at positions 0 to 6, so the order must stay name,
        // backcolor, description, picpath, width, height, type.
        w.writeAttribute(QStringLiteral("name"), zone->name);
        w.writeAttribute(QStringLiteral("backcolor"), QString::number(zone->backcolor));
        w.writeAttribute(QStringLiteral("description"), zone->description);
        w.writeAttribute(QStringLiteral("picpath"),
            zone->picpath.isEmpty() ? QString() : pictureIntoProject(zone->picpath, folder, taken));
        w.writeAttribute(QStringLiteral("width"), QString::number(zone->oldWidth));
        w.writeAttribute(QStringLiteral("height"), QString::number(zone->OldHeight));
        w.writeAttribute(QStringLiteral("type"), QString::number(zone->nType));
        for (const DevicePtr& d : zone->devices) {
            // Device attributes are read back at positions 0 to 15 in exactly this order. hideico
            // is written as true or false and read with toBoolean.
            w.writeEmptyElement(QStringLiteral("device"));
            w.writeAttribute(QStringLiteral("controllerid"), QString::number(d->ControllerID));
            w.writeAttribute(QStringLiteral("devicenumber"), d->DeviceNumber);
            w.writeAttribute(QStringLiteral("deviceTypeid"), QString::number(d->DeviceTypeID));
            w.writeAttribute(QStringLiteral("devicetypename"), d->DeviceTypeName);
            w.writeAttribute(QStringLiteral("devprop"), QString::number(d->DevProp));
            w.writeAttribute(QStringLiteral("height"), QString::number(d->Height));
            w.writeAttribute(QStringLiteral("imageid"), QString::number(d->ImageID));
            w.writeAttribute(QStringLiteral("left"), QString::number(d->oldLeft));
            w.writeAttribute(QStringLiteral("loopnumber"), QString::number(d->LoopNumber));
            w.writeAttribute(QStringLiteral("mark"), d->Mark);
            w.writeAttribute(QStringLiteral("onecode"), QString::number(d->OneCode));
            w.writeAttribute(QStringLiteral("top"), QString::number(d->oldTop));
            w.writeAttribute(QStringLiteral("width"), QString::number(d->Width));
            w.writeAttribute(QStringLiteral("zonenumber"), QString::number(d->ZoneNumber));
            w.writeAttribute(QStringLiteral("hideico"), d->bHideIco ? QStringLiteral("true") : QStringLiteral("false"));
            w.writeAttribute(QStringLiteral("controllertype"), QString::number(d->ControllerType));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    if (w.hasError()) {
        m_lastSaveError = texts.mc_StrPrjWriteFail;
        return false;
    }

    // The old file stays whole until the new one is complete.
    QSaveFile file(folder + QLatin1Char('/') + QLatin1String(paths::ProjectFile));
    // A short write or a failed commit leaves the old config.xml in place, and the file's error
    // text becomes the reported error.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        m_lastSaveError = file.errorString();
        return false;
    }
    // Only a completed save ends the new-project state, so after a failed first save the next
    // attempt checks the name again.
    bNewPrj = false;
    return true;
}

bool ModPublic::OpenProject(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox(file.errorString(), texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    // Pictures are resolved against the folder of the file being read. strPrjPath changes only
    // once the file has been accepted.
    const QString folder = QFileInfo(filePath).absolutePath();

    // Parse the whole document first: a file that is not well-formed changes
    // nothing.
    QXmlStreamReader xml(&file);
    ReadProject project;
    bool rootDone = false;
    bool rootOk = true;
    int depth = 0;
    ZonePtr zone;
    // The key counters are copied into locals, so nZoneKey and lDevKey change only if the file is
    // accepted.
    std::int32_t zoneKey = nZoneKey;
    std::int64_t devKey = lDevKey;
    // depth counts open elements: 1 is the root, 2 a zone and 3 a device. Only the first depth-1
    // element is taken as the root, and elements deeper than 3 are passed over.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attrs = xml.attributes();
            if (depth == 1 && !rootDone) {
                rootDone = true;
                // The root's attributes are taken by name and must all be there.
                const auto w = toInteger<std::int16_t>(attrs.value(QLatin1String("width")));
                const auto h = toInteger<std::int16_t>(attrs.value(QLatin1String("height")));
                if (!attrs.hasAttribute(QLatin1String("name")) || !attrs.hasAttribute(QLatin1String("backpic")) || !w
                    || !h) {
                    // A bad root rejects the file. Reading goes on only so that XML errors are
                    // still reported; no zones or devices are built.
                    rootOk = false;
                    continue;
                }
                project.name = attrs.value(QLatin1String("name")).toString();
                project.width = *w;
                project.height = *h;
                project.picture = absolutePicture(folder, attrs.value(QLatin1String("backpic")).toString());
            } else if (depth == 2 && rootOk) {
                zone = std::make_shared<ClsZone>();
                readText(attrs, 0, zone->name);
                readInt(attrs, 1, zone->backcolor);
                readText(attrs, 2, zone->description);
                QString picture;
                readText(attrs, 3, picture);
                zone->picpath = absolutePicture(folder, picture);
                readInt(attrs, 4, zone->oldWidth);
                zone->aWidth = zone->oldWidth;
                readInt(attrs, 5, zone->OldHeight);
                zone->aHeight = zone->OldHeight;
                readInt(attrs, 6, zone->nType);
                try {
                    // Zone keys count on from the last one; for example, nZoneKey 4 gives the
                    // first zone key 5 and the next 6. At the int32 limit toInt32 throws and the
                    // whole file is rejected.
                    zoneKey = toInt32(double(zoneKey) + 1);
                } catch (const std::overflow_error&) {
                    rootOk = false;
                    continue;
                }
                zone->key = zoneKey;
                project.zones << zone;
            } else if (depth == 3 && rootOk && zone) {
                auto d = std::make_shared<ClsDevice>();
                readInt(attrs, 0, d->ControllerID);
                readText(attrs, 1, d->DeviceNumber);
                readInt(attrs, 2, d->DeviceTypeID);
                readText(attrs, 3, d->DeviceTypeName);
                readInt(attrs, 4, d->DevProp);
                readInt(attrs, 5, d->Height);
                readInt(attrs, 6, d->ImageID);
                readInt(attrs, 7, d->oldLeft);
                readInt(attrs, 8, d->LoopNumber);
                readText(attrs, 9, d->Mark);
                readInt(attrs, 10, d->OneCode);
                readInt(attrs, 11, d->oldTop);
                readInt(attrs, 12, d->Width);
                readInt(attrs, 13, d->ZoneNumber);
                if (attrs.size() > 14) {
                    if (const auto hide = toBoolean(attrs.at(14).value()))
                        d->bHideIco = *hide;
                }
                readInt(attrs, 15, d->ControllerType);
                // The counter is raised first and the key uses one more than it: with lDevKey 5,
                // the first device gets devKey 6 and the key "key7".
                ++devKey;
                d->key = QStringLiteral("key") + QString::number(devKey + 1);
                zone->devices.Add(d, d->key);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Clearing zone at the end of a zone element means that a later depth-2 element not
            // built as a zone gets no devices.
            if (depth == 2)
                zone.reset();
            --depth;
        }
    }
    // A malformed document is reported and leaves the current project untouched.
    if (xml.hasError()) {
        MessageBox(xml.errorString(), texts.gc_StrMsgTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A missing or bad root, or a key overflow, returns false without a message.
    if (!rootDone || !rootOk)
        return false;

    // The whole file was read: it becomes the project.
    for (const ZonePtr& old : colZones) {
        old->seldevs.Clear();
        old->lastseldev.reset();
    }
    curZone.reset();
    colZones.Clear();
    for (const ZonePtr& z : project.zones)
        colZones.Add(z, z->collectionKey());
    nZoneKey = zoneKey;
    lDevKey = devKey;
    strPrjPath = folder;
    strPrjName = project.name;
    m_NormalX = project.width;
    m_NormalY = project.height;
    strPrjPic = project.picture;
    bNewPrj = false;
    return true;
}

} // namespace qor::designer
