/*
 * Owns a heap copy of a byte run and moves it through the archive as an int32 count followed by
 * the bytes. SetData frees the old buffer first, so the block holds either a null pointer with
 * size 0 or exactly m_nSize owned bytes.
 */
#include "CByteBlock.h"

#include "CArchive.h"
#include "MessageIds.h"

#include <cstring>

CByteBlock::CByteBlock(const CByteBlock& other)
{
    SetData(other.m_pData, other.m_nSize);
}

CByteBlock& CByteBlock::operator=(const CByteBlock& other)
{
    if (this != &other)
        SetData(other.m_pData, other.m_nSize);
    return *this;
}

CByteBlock::~CByteBlock()
{
    clear();
}

void CByteBlock::clear()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_nSize = 0;
}

void CByteBlock::SetData(const void* data, std::int32_t size)
{
    // Freed before the size check, so a null pointer or a size of 0 or less leaves the block empty
    // instead of keeping the old bytes.
    clear();
    if (size <= 0 || !data)
        return;
    m_pData = new std::uint8_t[static_cast<size_t>(size)];
    std::memcpy(m_pData, data, static_cast<size_t>(size));
    m_nSize = size;
}

QByteArray CByteBlock::ToByteArray() const
{
    return m_nSize > 0 ? QByteArray(reinterpret_cast<const char*>(m_pData), m_nSize) : QByteArray();
}

void CByteBlock::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteInt32(m_nSize);
        ar.Write(m_pData, m_nSize);
        return;
    }
    const std::int32_t count = ar.ReadInt32();
    // Checked before Need and Read, so a count such as 0x7FFFFFFF throws limitExceeded instead of
    // waiting for that many bytes.
    if (count < 0 || count > qor::proto::MAX_VALUE_BYTES)
        throw CArchiveException(CArchiveException::limitExceeded, "byte block count out of range");
    ar.Need(count);
    const QByteArray bytes = ar.Read(count);
    SetData(bytes.constData(), count);
}

bool CByteBlock::operator==(const CByteBlock& other) const
{
    return m_nSize == other.m_nSize && (m_nSize == 0 || std::memcmp(m_pData, other.m_pData, m_nSize) == 0);
}
