#pragma once

#include <QByteArray>

#include <cstdint>

class CArchive;

// An owned byte buffer. Setting data copies the caller's bytes; a size of 0
// leaves the block empty.
class CByteBlock
{
public:
    CByteBlock() = default;
    CByteBlock(const CByteBlock& other);
    CByteBlock& operator=(const CByteBlock& other);
    virtual ~CByteBlock();

    void SetData(const void* data, std::int32_t size);
    const std::uint8_t* GetData() const { return m_pData; }
    std::int32_t GetSize() const { return m_nSize; }
    QByteArray ToByteArray() const;

    // Store: int32 count, then the bytes. Load: replaces the bytes; a count
    // over the protocol's limit or below zero throws before allocating.
    void Serialize(CArchive& ar);

    bool operator==(const CByteBlock& other) const;

private:
    void clear();

    std::uint8_t* m_pData = nullptr;
    std::int32_t m_nSize = 0;
};
