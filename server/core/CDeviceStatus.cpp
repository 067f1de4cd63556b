/*
 * Builds the text keys of the device table and the texts a device record is sent with.
 */
#include "CDeviceStatus.h"

QString ThreeDigits(int number)
{
    // Zero-pads to three digits: 7 gives "007"; 1234 keeps all four digits.
    return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

DeviceKey::DeviceKey(QStringView deviceId, int panel)
{
    // The usual key: a short ASCII id and a panel address of three digits.
    constexpr qsizetype ShortId = 12;
    // Fast path: id "00101001" with panel 5 gives "00101001005" with m_idSize 8, built in a stack
    // buffer without going through UTF-8.
    if (deviceId.size() <= ShortId && panel >= 0 && panel <= 999) {
        char text[ShortId + 3];
        bool ascii = true;
        for (qsizetype i = 0; i < deviceId.size() && ascii; ++i) {
            const char16_t c = deviceId[i].unicode();
            // The loop stops at the first non-ASCII character, and the key is then built on the
            // UTF-8 path below.
            ascii = c < 0x80;
            text[i] = char(c);
        }
        if (ascii) {
            const qsizetype n = deviceId.size();
            text[n] = char('0' + panel / 100);
            text[n + 1] = char('0' + panel / 10 % 10);
            text[n + 2] = char('0' + panel % 10);
            m_text.assign(text, size_t(n + 3));
            m_idSize = size_t(n);
            return;
        }
    }
    // m_idSize counts UTF-8 bytes, so DeviceId decodes exactly the id part; a panel above 999 gets
    // all its digits.
    const QByteArray id = deviceId.toUtf8();
    m_text = id.toStdString() + QStringLiteral("%1").arg(panel, 3, 10, QLatin1Char('0')).toStdString();
    m_idSize = size_t(id.size());
}

QString CDeviceStatus::EventText() const
{
    // The "iso" prefix goes before the time, not the description.
    return m_bIsolationKnown ? QLatin1String("iso") + m_strEventTime + m_strDescription
                             : m_strEventTime + m_strDescription;
}

QString CDeviceStatus::LoopCodeText() const
{
    if (!m_bHasLoopCode)
        return QString();
    return UnsignedDigits(m_nLoop, 3) + QLatin1Char('-') + UnsignedDigits(m_nCode, 3);
}

QString CDeviceStatus::UnsignedDigits(int number, int width)
{
    // The unsigned cast makes -1 read as 4294967295.
    return QStringLiteral("%1").arg(uint(number), width, 10, QLatin1Char('0'));
}
