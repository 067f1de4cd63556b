#pragma once

#include <QString>
#include <QStringView>

#include <string>

// The key of a record in the device table: the device id followed by
// "%03d" of its panel's address, ordered as that text. Held as 8-bit text
// (UTF-8), so the usual eleven characters need no memory of their own: a
// table of half a million devices is held by a server on modest hardware.
class DeviceKey
{
public:
    DeviceKey() = default;
    DeviceKey(QStringView deviceId, int panel);

    // The device id part of the key.
    QString DeviceId() const { return QString::fromUtf8(m_text.data(), qsizetype(m_idSize)); }
    // The whole key text.
    QString Text() const { return QString::fromStdString(m_text); }
    void Clear()
    {
        m_text.clear();
        m_idSize = 0;
    }

    friend bool operator==(const DeviceKey& a, const DeviceKey& b) { return a.m_text == b.m_text; }
    friend bool operator<(const DeviceKey& a, const DeviceKey& b) { return a.m_text < b.m_text; }

private:
    std::string m_text;
    size_t m_idSize = 0;
};

// A zone number as the three digits a device id begins with ("%03d").
QString ThreeDigits(int number);

// The live state of one device, as the clients receive it. The texts sent
// for it are put together when sent; the record holds their parts, and the
// texts many devices have alike (type, zone, the time of one second) share
// one copy.
class CDeviceStatus
{
public:
    short m_nController = 0; // the panel address the device belongs to
    short m_wStatus = 0; // status bits (qor::proto::DEVICE_STATUS_*)
    short m_nDevProperty = 0; // passed to the clients unchanged
    // The isolation is known: the event text is sent with "iso" before it,
    // and the next isolate event repeats it rather than making a change.
    bool m_bIsolationKnown = false;
    QString m_strEventTime; // time of the last change
    QString m_strDescription; // location text
    QString m_strTypeText; // "%02u-%s" of type and type name
    QString m_strZoneText; // "%03u-%s" of zone and zone description, or a marker

    // The time of the last change, then the description ("iso" first while
    // the isolation is known).
    QString EventText() const;
    // A change now: the event text becomes the time and the description.
    void SetChanged(const QString& now)
    {
        m_strEventTime = now;
        m_bIsolationKnown = false;
    }

    // "%03u-%03u" of loop and code on the loop; empty for a device that the
    // database does not list.
    QString LoopCodeText() const;
    bool HasLoopCode() const { return m_bHasLoopCode; }
    int Loop() const { return m_nLoop; }
    int Code() const { return m_nCode; }
    void SetLoopCode(int loop, int code)
    {
        m_nLoop = loop;
        m_nCode = code;
        m_bHasLoopCode = true;
    }

    // "%0Nu": a negative number reads as its unsigned 32-bit value, as the
    // texts were always formed.
    static QString UnsignedDigits(int number, int width);

private:
    bool m_bHasLoopCode = false;
    int m_nLoop = 0;
    int m_nCode = 0;
};
