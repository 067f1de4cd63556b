#pragma once

#include "CByteBlock.h"

#include <QString>

#include <cstdint>

class CArchive;

// One typed value of a message: a short, int or long in an 8-byte scalar
// area (little-endian, the bytes above the value zero), a string, or a byte
// block. "long" is the protocol's 32-bit long whatever the host's long is.
class CMessageValue
{
public:
    CMessageValue(); // an empty string
    explicit CMessageValue(short v);
    explicit CMessageValue(int v);
    explicit CMessageValue(long v);
    explicit CMessageValue(const QString& v);
    CMessageValue(const void* data, std::int32_t count);
    CMessageValue(const CMessageValue& other) = default;
    CMessageValue& operator=(const CMessageValue& other) = default;
    virtual ~CMessageValue() = default;

    int Type() const { return m_nType; }

    // Each copies into out as CNetMessage::GetValue does and returns true
    // when the stored type is the getter's own.
    bool GetShort(short& out) const;
    bool GetInt(int& out) const;
    bool GetLong(long& out) const;
    bool GetString(QString& out) const;
    // Copies min(maximum, size) bytes; nothing when the value is not a byte
    // block or buffer is null.
    bool GetBytes(void* buffer, std::int32_t maximum) const;

    const QString& StringValue() const { return m_strValue; }
    const CByteBlock& Block() const { return m_block; }

    // Type byte, then the archive string, the block, or the 8 scalar bytes.
    void Serialize(CArchive& ar);

    bool operator==(const CMessageValue& other) const;

private:
    void setScalar(int type, std::int64_t v, int width);
    std::int64_t scalar(int width) const;

    std::uint8_t m_value[8] = {};
    int m_nType;
    QString m_strValue;
    CByteBlock m_block;
};
