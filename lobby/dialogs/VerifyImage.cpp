/*
 * Collects verification-image chunks into a fixed area and decodes the image once exactly the
 * image's size has arrived.
 */
#include "lobby/dialogs/VerifyImage.h"

#include "foundation/WireRecord.h"

#include <cstring>

bool CVerifyImageBuffer::AddChunk(const void* data, std::size_t size)
{
    if (size < VerifyImageWire::kChunkSize)
        return false;
    CRecordReader in(data, size);
    const std::uint32_t length = in.U32();
    // The room check cannot underflow, because the count never exceeds the area.
    if (!in.Ok() || length > in.Remaining() || length > m_cbBuffer.size() - m_dwCount)
        return false;
    if (length > 0)
        std::memcpy(m_cbBuffer.data() + m_dwCount, in.Rest(), length);
    m_dwCount += length;
    return true;
}

bool CVerifyImageBuffer::LoadInto(Kavrel::CSkinImage& image) const
{
    Kavrel::CSkinImage decoded;
    if (!IsComplete() || !decoded.LoadFromMemory(m_cbBuffer.data(), m_dwCount))
        return false;
    image = decoded;
    return true;
}
