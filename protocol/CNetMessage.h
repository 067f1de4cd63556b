#pragma once

#include "CMessageValue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

// A protocol message: an id and an ordered list of typed values. On the
// wire: int32 id, int32 value count, then the values; nothing else.
class CNetMessage
{
public:
    CNetMessage() = default;
    explicit CNetMessage(int id);
    CNetMessage(std::int32_t id, std::vector<CMessageValue> values);
    CNetMessage(const CNetMessage& other) = default;
    CNetMessage& operator=(const CNetMessage& other);
    virtual ~CNetMessage() = default;

    static CNetMessage* CreateObject() { return new CNetMessage; }

    int GetId() const { return m_nId; }
    int GetCount() const { return static_cast<int>(m_arrValues.size()); }
    bool IsValidIndex(int index) const { return index >= 0 && index < GetCount(); }
    const CMessageValue& ValueAt(int index) const { return m_arrValues.at(static_cast<size_t>(index)); }

    void AddValue(short v);
    void AddValue(int v);
    void AddValue(long v); // the protocol's 32-bit long
    void AddValue(const QString& v);
    void AddValue(const char* v) { AddValue(QString::fromUtf8(v)); }
    void AddValue(const void* data, std::int32_t count);
    void AddValue(const QByteArray& bytes) { AddValue(bytes.constData(), static_cast<std::int32_t>(bytes.size())); }

    // Copies value number index into out; an index out of range leaves out
    // as it was. Scalars copy the low bytes of the scalar area whatever the
    // stored type; the string overload gives the value's text.
    void GetValue(int index, short& out) const;
    void GetValue(int index, int& out) const;
    void GetValue(int index, long& out) const;
    void GetValue(int index, QString& out) const;
    // Copies min(maximum, size) bytes of a byte-block value.
    void GetValue(int index, void* buffer, std::int32_t maximum) const;
    // The whole byte block of a byte-block value.
    void GetValue(int index, QByteArray& out) const;

    // Writes or reads the whole message, then resets m_nNextIndex.
    void Serialize(CArchive& ar);
    // The first part of reading: the id and the value count (checked
    // against the limit); the values follow, each read by
    // CMessageValue::Serialize.
    static void ReadHeader(CArchive& ar, std::int32_t& id, std::int32_t& count);

    // The message's bytes on the wire.
    QByteArray Encode() const;

    bool operator==(const CNetMessage& other) const;

private:
    std::int32_t m_nId = 0;
    std::int32_t m_nNextIndex = 0;
    std::vector<CMessageValue> m_arrValues;
};
