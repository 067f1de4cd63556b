/*
 * Keeps one typed value (a scalar in an 8-byte little-endian area, a string or a byte block) and
 * serializes it as a type byte followed by the matching payload. setScalar packs and scalar
 * unpacks with sign extension, so the scalar getters read the same bytes whatever the stored type,
 * and only their return value reports a type match.
 */
#include "CMessageValue.h"

#include "CArchive.h"
#include "MessageIds.h"

#include <cstring>

using namespace qor::proto;

CMessageValue::CMessageValue()
    : m_nType(VALUE_TYPE_STRING)
{
}

CMessageValue::CMessageValue(short v)
{
    setScalar(VALUE_TYPE_SHORT, v, 2);
}

CMessageValue::CMessageValue(int v)
{
    setScalar(VALUE_TYPE_INT, v, 4);
}

CMessageValue::CMessageValue(long v)
{
    // Truncated to 32 bits, so a host long of 0x100000001 is stored as 1.
    setScalar(VALUE_TYPE_LONG, static_cast<std::int32_t>(v), 4);
}

CMessageValue::CMessageValue(const QString& v)
    : m_nType(VALUE_TYPE_STRING)
    , m_strValue(v)
{
}

CMessageValue::CMessageValue(const void* data, std::int32_t count)
    : m_nType(VALUE_TYPE_BYTES)
{
    m_block.SetData(data, count);
}

void CMessageValue::setScalar(int type, std::int64_t v, int width)
{
    m_nType = type;
    std::memset(m_value, 0, sizeof m_value);
    // Negative values go through uint64 so the shifts are defined; -2 at width 2 gives bytes FE
    // FF, and the other six stay zero.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < width; ++i)
        m_value[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int64_t CMessageValue::scalar(int width) const
{
    std::uint64_t u = 0;
    for (int i = 0; i < width; ++i)
        u |= std::uint64_t(m_value[i]) << (8 * i);
    // Sign extends from the width, so bytes FE FF at width 2 read back as -2, not 65534.
    if (width == 2)
        return static_cast<std::int16_t>(u);
    return static_cast<std::int32_t>(u);
}

bool CMessageValue::GetShort(short& out) const
{
    out = static_cast<short>(scalar(2));
    return m_nType == VALUE_TYPE_SHORT;
}

bool CMessageValue::GetInt(int& out) const
{
    out = static_cast<int>(scalar(4));
    return m_nType == VALUE_TYPE_INT;
}

bool CMessageValue::GetLong(long& out) const
{
    out = static_cast<long>(scalar(4));
    return m_nType == VALUE_TYPE_LONG;
}

bool CMessageValue::GetString(QString& out) const
{
    out = m_strValue;
    return m_nType == VALUE_TYPE_STRING;
}

bool CMessageValue::GetBytes(void* buffer, std::int32_t maximum) const
{
    if (m_nType != VALUE_TYPE_BYTES)
        return false;
    if (buffer && maximum > 0 && m_block.GetSize() > 0)
        std::memcpy(buffer, m_block.GetData(), static_cast<size_t>(std::min(maximum, m_block.GetSize())));
    return true;
}

void CMessageValue::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Only the low byte of the type is written, matching the single byte read back on load.
        ar.WriteByte(static_cast<std::uint8_t>(m_nType & 0xFF));
        if (m_nType == VALUE_TYPE_STRING)
            ar.WriteString(m_strValue);
        else if (m_nType == VALUE_TYPE_BYTES)
            m_block.Serialize(ar);
        else
            ar.Write(m_value, sizeof m_value);
        return;
    }
    m_nType = ar.ReadByte();
    m_strValue.clear();
    m_block.SetData(nullptr, 0);
    // Every part is reset so that a value loaded over an older one keeps none of its string, block
    // or scalar bytes, all of which operator== compares.
    std::memset(m_value, 0, sizeof m_value);
    // Any other type byte, known or not, is taken as a scalar and reads 8 bytes.
    if (m_nType == VALUE_TYPE_STRING)
        m_strValue = ar.ReadString();
    else if (m_nType == VALUE_TYPE_BYTES)
        m_block.Serialize(ar);
    else
        ar.Read(m_value, sizeof m_value);
}

bool CMessageValue::operator==(const CMessageValue& other) const
{
    return m_nType == other.m_nType && std::memcmp(m_value, other.m_value, sizeof m_value) == 0
           && m_strValue == other.m_strValue && m_block == other.m_block;
}
