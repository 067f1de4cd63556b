// The monitoring client's reader of the project file. It differs from the
// designer's reader on purpose: zone and device attributes are taken by their
// position, single unreadable values are passed over, and the client builds
// its own device lookup and panel list, which live for the whole run.
#include "ModProject.h"

#include "MessageBox.h"
#include "MonitorState.h"
#include "MonitorView.h"
#include "PlainFileName.h"
#include "RegularFile.h"
#include "Rounding.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace qor::monitor {

namespace {

QString programTitle()
{
    return QStringLiteral("QorMonitor");
}

// The file as parsed, before any of it reaches the records: a file that is
// not well-formed must change nothing. Zone and device records are made
// while reading, so that the attributes of a large project are never all
// held at once (a zone's attributes as the reader gives them take a few
// kilobytes); their keys and positions are set when the project is taken
// over.
struct ParsedProject {
    QXmlStreamAttributes root;
    QList<std::shared_ptr<ClsZone>> zones;
};

std::shared_ptr<ClsZone> readZone(const QXmlStreamAttributes& a, const QString& folder);
std::shared_ptr<ClsDevice> readDevice(const QXmlStreamAttributes& a, std::int32_t zoneIndex);
QString folderOf(const QString& path);

// Every child element of the root is a zone and every child element of a
// zone a device, whatever their names; deeper elements, text and comments
// carry nothing. Attributes keep their document order, which the format
// relies on.
bool parseProject(const QString& path, ParsedProject& project, QString& reason)
{
    // A FIFO in the project's place would hold the client for ever.
    QFile file;
    switch (openRegularFile(path, file, QIODevice::ReadOnly, &reason)) {
    case RegularFileRead::Read:
        break;
    case RegularFileRead::Missing:
        reason = QStringLiteral("No such file or directory");
        return false;
    case RegularFileRead::Refused:
        return false;
    }
    const QString folder = folderOf(path);
    QXmlStreamReader xml(&file);
    // Namespace declarations are attributes like any other here, so that
    // positions count every attribute as written.
    xml.setNamespaceProcessing(false);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1)
                project.root = xml.attributes();
            else if (depth == 2)
                project.zones.append(readZone(xml.attributes(), folder));
            else if (depth == 3)
                project.zones.last()->devices.Add(readDevice(xml.attributes(), 0));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        reason = xml.errorString();
        return false;
    }
    return true;
}

// A number as the file may write it: an integer or a decimal, with an
// optional sign and blanks around it. Anything else is not a number.
std::optional<double> numberOf(QStringView text)
{
    // The shape is checked by hand: this runs for every attribute of every
    // device of a project that may hold tens of thousands.
    qsizetype i = 0, end = text.size();
    while (i < end && text.at(i).isSpace())
        ++i;
    while (end > i && text.at(end - 1).isSpace())
        --end;
    qsizetype p = i;
    if (p < end && (text.at(p) == QLatin1Char('+') || text.at(p) == QLatin1Char('-')))
        ++p;
    const auto isDigit = [&](qsizetype k) { return text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };
    qsizetype intDigits = 0, fracDigits = 0;
    while (p < end && isDigit(p)) {
        ++p;
        ++intDigits;
    }
    if (p < end && text.at(p) == QLatin1Char('.')) {
        ++p;
        while (p < end && isDigit(p)) {
            ++p;
            ++fracDigits;
        }
    }
    if (p != end || (intDigits == 0 && fracDigits == 0))
        return std::nullopt;
    bool ok = false;
    const double value = text.mid(i, end - i).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <typename Int> std::optional<Int> integerOf(QStringView text)
{
    const auto value = numberOf(text);
    if (!value)
        return std::nullopt;
    try {
        return roundHalfEven<Int>(*value);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

std::optional<bool> booleanOf(QStringView text)
{
    const QStringView word = text.trimmed();
    if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    if (const auto value = numberOf(text))
        return *value != 0;
    return std::nullopt;
}

// Positional readers: an attribute that is missing or cannot be converted
// leaves the field as it was.
template <typename Int> void readInteger(const QXmlStreamAttributes& attributes, int position, Int& field)
{
    if (position < attributes.size()) {
        if (const auto value = integerOf<Int>(attributes.at(position).value()))
            field = *value;
    }
}

void readText(const QXmlStreamAttributes& attributes, int position, QString& field)
{
    if (position < attributes.size())
        field = attributes.at(position).value().toString();
}

void readBoolean(const QXmlStreamAttributes& attributes, int position, bool& field)
{
    if (position < attributes.size()) {
        if (const auto value = booleanOf(attributes.at(position).value()))
            field = *value;
    }
}

// The folder followed by the picture's name; empty for no picture or for a
// name that would reach outside the folder.
QString picturePath(const QString& folder, const QString& name)
{
    // The project file comes from the server: a picture attribute may only
    // name a file in the project folder.
    return IsPlainFileName(name) ? folder + name : QString();
}

// The path up to and including its last separator. The file names its
// folders with backslashes where it was made; either separator counts.
QString folderOf(const QString& path)
{
    const qsizetype last = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.left(last + 1);
}

// Zone serials only have to be unique among the zones of one load, so the
// counter starts again at 1 rather than running out after many reloads in a
// long run.
std::int32_t nextZoneKey(std::int32_t key)
{
    return key >= std::numeric_limits<std::int32_t>::max() || key < 0 ? 1 : key + 1;
}

// Zero-padded to at least `width` digits, the sign in front.
QString padded(const QString& digits, bool negative, int width)
{
    const QString text = digits.rightJustified(width, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString padded(qint64 value, int width)
{
    return padded(QString::number(value < 0 ? -value : value), value < 0, width);
}

std::shared_ptr<ClsZone> readZone(const QXmlStreamAttributes& a, const QString& folder)
{
    auto zone = std::make_shared<ClsZone>();
    readText(a, 0, zone->name);
    readInteger(a, 1, zone->backcolor);
    readText(a, 2, zone->description);
    if (a.size() > 3)
        zone->picpath = picturePath(folder, a.at(3).value().toString());
    readInteger(a, 4, zone->Width);
    readInteger(a, 5, zone->Height);
    readInteger(a, 6, zone->ntype);
    return zone;
}

std::shared_ptr<ClsDevice> readDevice(const QXmlStreamAttributes& a, std::int32_t zoneIndex)
{
    auto d = std::make_shared<ClsDevice>();
    readInteger(a, 0, d->ControllerID);
    readText(a, 1, d->DeviceNumber);
    readInteger(a, 2, d->DeviceTypeID);
    readText(a, 3, d->DeviceTypeName);
    readInteger(a, 4, d->DevProp);
    readInteger(a, 5, d->Height);
    d->HeightOld = d->Height;
    readInteger(a, 6, d->ImageID);
    readInteger(a, 7, d->Left);
    d->LeftOld = d->Left;
    readInteger(a, 8, d->LoopNumber);
    readText(a, 9, d->Mark);
    readInteger(a, 10, d->OneCode);
    readInteger(a, 11, d->Top);
    d->TopOld = d->Top;
    readInteger(a, 12, d->Width);
    d->WidthOld = d->Width;
    readInteger(a, 13, d->ZoneNumber);
    readBoolean(a, 14, d->bHideIco);
    readInteger(a, 15, d->ControllerType);
    d->nowzone = zoneIndex;
    // The client treats both variants of this panel type alike.
    if (d->ControllerType == 161)
        d->ControllerType = 160;
    return d;
}

// The sign and the digits of a whole number with blanks around it and
// leading zeros dropped (at least one digit kept); nothing for anything else.
std::optional<std::pair<bool, QStringView>> wholeNumberOf(QStringView text)
{
    qsizetype i = 0, end = text.size();
    while (i < end && text.at(i).isSpace())
        ++i;
    while (end > i && text.at(end - 1).isSpace())
        --end;
    bool negative = false;
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == end)
        return std::nullopt;
    for (qsizetype k = i; k < end; ++k) {
        if (text.at(k) < QLatin1Char('0') || text.at(k) > QLatin1Char('9'))
            return std::nullopt;
    }
    while (i + 1 < end && text.at(i) == QLatin1Char('0'))
        ++i;
    return std::make_pair(negative, text.mid(i, end - i));
}

} // namespace

QString DeviceKeyOf(int controllerId, const QString& deviceNumber, int deviceTypeId)
{
    QString number = deviceNumber;
    if (const auto whole = wholeNumberOf(deviceNumber)) {
        // Digits only: taken as they stand, so that no length loses any.
        const QString digits = whole->second.toString();
        number = padded(digits, whole->first && digits != QLatin1String("0"), 6);
    } else if (const auto value = numberOf(deviceNumber)) {
        const double rounded = std::nearbyint(*value);
        number = padded(QString::number(std::fabs(rounded), 'f', 0), rounded < 0, 6);
    }
    return QStringLiteral("key") + padded(controllerId, 2) + number + padded(deviceTypeId, 2);
}

QString DeviceKeyOfEvent(int controllerId, const QString& id)
{
    if (id.size() < 3 || id.contains(QLatin1Char('*')))
        return QString();
    bool ok = false;
    const int type = id.right(2).toInt(&ok);
    if (!ok)
        return QString();
    return DeviceKeyOf(controllerId, id.left(id.size() - 2), type);
}

bool LoadProjectXml(MonitorState& state, const QString& path)
{
    ParsedProject project;
    QString reason;
    if (!parseProject(path, project, reason)) {
        MessageBox(reason, programTitle(), MB_OK);
        return false;
    }

    state.colZones.Clear();
    const QString folder = folderOf(path);

    // The root's attributes by name; each one missing or unreadable ends
    // the load, keeping the ones read before it.
    const QXmlStreamAttributes& root = project.root;
    // The panel network, which a project saved before it was written, or
    // on a site without one, does not name: each panel then stands alone.
    state.netPanels.clear();
    const QStringList networked
        = root.value(QLatin1String("network")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& panel : networked) {
        if (const auto address = integerOf<std::int16_t>(panel))
            state.netPanels.insert(*address);
    }
    if (!root.hasAttribute(QLatin1String("name")))
        return false;
    state.strPrjName = root.value(QLatin1String("name")).toString();
    const auto width = integerOf<std::int16_t>(root.value(QLatin1String("width")));
    if (!width)
        return false;
    state.nPrjWidth = *width;
    const auto height = integerOf<std::int16_t>(root.value(QLatin1String("height")));
    if (!height)
        return false;
    state.nPrjHeight = *height;
    if (!root.hasAttribute(QLatin1String("backpic")))
        return false;
    state.strPrjPic = picturePath(folder, root.value(QLatin1String("backpic")).toString());

    std::int32_t position = 0;
    for (const std::shared_ptr<ClsZone>& zone : project.zones) {

        // The last zone of the file decides the project type.
        if (zone->ntype >= 0 && zone->ntype <= 255)
            state.m_nZoneType = std::uint8_t(zone->ntype);

        state.nZoneKey = nextZoneKey(state.nZoneKey);
        zone->key = state.nZoneKey;
        zone->index = ++position;

        const QString zoneKey = QStringLiteral("key") + QString::number(zone->key);
        if (!state.colZones.Contains(zoneKey))
            state.colZones.Add(zone, zoneKey);

        for (const std::shared_ptr<ClsDevice>& device : zone->devices) {
            device->nowzone = zone->index;

            // The record of a key's first load stays: it carries the live
            // state, and the plan is drawn from it.
            const QString key = DeviceKeyOf(device->ControllerID, device->DeviceNumber, device->DeviceTypeID);
            if (!state.colDevices.Contains(key))
                state.colDevices.Add(device, key);

            bool known = false;
            for (const std::int16_t id : state.colControllers) {
                if (id == device->ControllerID) {
                    known = true;
                    break;
                }
            }
            if (!known)
                state.colControllers.Add(device->ControllerID);
        }
    }
    return true;
}

} // namespace qor::monitor
