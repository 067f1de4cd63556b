/*
 * Holds a message id and its values, and writes or reads them as an int32 id, an int32 count, then
 * each value through CMessageValue::Serialize. The typed getters check only the index and then
 * defer to the value's getter, dropping its type result. Loading reads into local variables and
 * commits them only after every value has been read, so a throw leaves the id and values as they
 * were.
 */
#include "CNetMessage.h"

#include "CArchive.h"
#include "MessageIds.h"

CNetMessage::CNetMessage(int id)
    : m_nId(id)
{
}

CNetMessage::CNetMessage(std::int32_t id, std::vector<CMessageValue> values)
    : m_nId(id)
    , m_arrValues(std::move(values))
{
}

CNetMessage& CNetMessage::operator=(const CNetMessage& other)
{
    if (this != &other) {
        m_nId = other.m_nId;
        m_nNextIndex = other.m_nNextIndex;
        m_arrValues = other.m_arrValues;
    }
    return *this;
}

void CNetMessage::AddValue(short v)
{
    m_arrValues.emplace_back(v);
}

void CNetMessage::AddValue(int v)
{
    m_arrValues.emplace_back(v);
}

void CNetMessage::AddValue(long v)
{
    m_arrValues.emplace_back(v);
}

void CNetMessage::AddValue(const QString& v)
{
    m_arrValues.emplace_back(v);
}

void CNetMessage::AddValue(const void* data, std::int32_t count)
{
    // A null pointer or a count of 0 or less still adds a value typed as bytes, with an empty
    // block.
    m_arrValues.emplace_back(data, count);
}

void CNetMessage::GetValue(int index, short& out) const
{
    if (IsValidIndex(index))
        ValueAt(index).GetShort(out);
}

void CNetMessage::GetValue(int index, int& out) const
{
    if (IsValidIndex(index))
        ValueAt(index).GetInt(out);
}

void CNetMessage::GetValue(int index, long& out) const
{
    if (IsValidIndex(index))
        ValueAt(index).GetLong(out);
}

void CNetMessage::GetValue(int index, QString& out) const
{
    if (IsValidIndex(index))
        ValueAt(index).GetString(out);
}

void CNetMessage::GetValue(int index, void* buffer, std::int32_t maximum) const
{
    if (IsValidIndex(index))
        ValueAt(index).GetBytes(buffer, maximum);
}

void CNetMessage::GetValue(int index, QByteArray& out) const
{
    // Unlike the other getters this one checks the type, so a string value leaves out untouched.
    if (IsValidIndex(index) && ValueAt(index).Type() == qor::proto::VALUE_TYPE_BYTES)
        out = ValueAt(index).Block().ToByteArray();
}

void CNetMessage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteInt32(m_nId);
        // Written as int32; a reader rejects counts over MAX_MESSAGE_VALUES.
        ar.WriteInt32(static_cast<std::int32_t>(m_arrValues.size()));
        for (CMessageValue& v : m_arrValues)
            v.Serialize(ar);
    } else {
        std::int32_t id = 0;
        std::int32_t count = 0;
        ReadHeader(ar, id, count);
        // ReadHeader has already limited count, so at most MAX_MESSAGE_VALUES default values are
        // allocated here.
        std::vector<CMessageValue> values(static_cast<size_t>(count));
        for (CMessageValue& v : values)
            v.Serialize(ar);
        m_nId = id;
        m_arrValues = std::move(values);
    }
    m_nNextIndex = 0;
}

void CNetMessage::ReadHeader(CArchive& ar, std::int32_t& id, std::int32_t& count)
{
    id = ar.ReadInt32();
    count = ar.ReadInt32();
    if (count < 0 || count > qor::proto::MAX_MESSAGE_VALUES)
        throw CArchiveException(CArchiveException::limitExceeded, "value count out of range");
}

QByteArray CNetMessage::Encode() const
{
    QByteArray bytes;
    CArchive ar(&bytes);
    // Storing leaves the id and values as they are; only m_nNextIndex is set back to 0.
    const_cast<CNetMessage*>(this)->Serialize(ar);
    return bytes;
}

bool CNetMessage::operator==(const CNetMessage& other) const
{
    return m_nId == other.m_nId && m_arrValues == other.m_arrValues;
}
