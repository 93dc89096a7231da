/*
 * Implements the layout checks that the servers run on request records. LayoutCheck reads a record
 * in order through a CRecordReader. Each of Text, Digest, Zeros and End reads its part and calls
 * Fail on a breach, and Fail keeps only the first problem, so a caller reads every field and then
 * asks Ok or Problem once. CheckMachineIdField looks past the fixed record and reports straight to
 * the exchange as a violation.
 */
#include "servers/RequestLayout.h"

#include "foundation/PacketFields.h"

#include <algorithm>
#include <cstring>

namespace SimServer {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string LayoutCheck::Text(std::size_t width, const char* what, bool mayBeEmpty)
{
    const std::uint8_t* field = m_reader.Bytes(width);
    if (field == nullptr) {
        Fail(std::string(what) + " is cut off");
        return {};
    }
    const char* text = reinterpret_cast<const char*>(field);
    const std::size_t length = strnlen(text, width);
    // A text that fills its whole field has no room for its zero: with width 16 and 16 non-zero
    // bytes, strnlen returns 16.
    if (length == width) {
        Fail(std::string(what) + " has no terminating zero");
        return {};
    }
    // The text is still returned after this breach or after an empty-text breach; only the cut-off
    // and unterminated cases give empty text.
    if (std::any_of(field + length, field + width, [](std::uint8_t b) { return b != 0; }))
        Fail(std::string(what) + " has bytes after its end");
    if (length == 0 && !mayBeEmpty)
        Fail(std::string(what) + " is empty");
    return std::string(text, length);
}

std::string LayoutCheck::Digest(std::size_t width, const char* what, bool terminated)
{
    std::string digest;
    if (terminated) {
        digest = Text(width, what);
    } else if (const std::uint8_t* field = m_reader.Bytes(width)) {
        digest.assign(reinterpret_cast<const char*>(field), width);
    } else {
        Fail(std::string(what) + " is cut off");
    }
    // Checked only when nothing failed before, so a record cut short is reported as cut off rather
    // than as a bad digest. When unterminated, the field must be exactly 32 bytes wide to pass.
    if (m_problem.empty() && (digest.size() != 32 || !std::all_of(digest.begin(), digest.end(), IsLowerHex)))
        Fail(std::string(what) + " is not an MD5 digest text");
    return digest;
}

void LayoutCheck::Zeros(std::size_t count, const char* what)
{
    const std::uint8_t* bytes = m_reader.Bytes(count);
    if (bytes == nullptr)
        Fail(std::string(what) + " is cut off");
    else if (std::any_of(bytes, bytes + count, [](std::uint8_t b) { return b != 0; }))
        Fail(std::string(what) + " is not zero");
}

void LayoutCheck::End(const char* what)
{
    // A reader that ran past the end is reported as cut off before any count of leftover bytes is
    // taken.
    if (!m_reader.Ok())
        Fail(std::string(what) + " is cut off");
    else if (m_reader.Remaining() != 0)
        Fail(std::to_string(m_reader.Remaining()) + " bytes follow " + what);
}

void LayoutCheck::Fail(const std::string& problem)
{
    if (m_problem.empty())
        m_problem = problem;
}

bool CheckMachineIdField(CExchange& exchange, std::size_t recordSize)
{
    const Request& request = exchange.request;
    // A request shorter than its record has no room even for the fixed part, so no field is read.
    if (request.size < recordSize) {
        exchange.Violation("the record has " + std::to_string(request.size) + " bytes, not " +
                           std::to_string(recordSize));
        return false;
    }
    CPacketReader fields(request.data + recordSize, static_cast<std::uint16_t>(request.size - recordSize));
    FieldHead head;
    const void* data = fields.GetNextField(head);
    // Type 1000 with 33 bytes: room for 32 hexadecimal digits and their zero.
    if (head.wDataType != 1000 || head.wDataSize != 33 || data == nullptr) {
        exchange.Violation("the first packet field is not the 33-byte machine identifier");
        return false;
    }
    const char* id = static_cast<const char*>(data);
    const std::size_t length = strnlen(id, 33);
    // The identifier must be 1 to 32 lowercase hexadecimal digits, followed only by zeros up to
    // the 33rd byte.
    if (length == 0 || length == 33 || !std::all_of(id, id + length, IsLowerHex) ||
        std::any_of(id + length, id + 33, [](char c) { return c != 0; })) {
        exchange.Violation("the machine identifier is not a NUL-ended hexadecimal text");
        return false;
    }
    // The reader's position after the first field must reach the request's end, so a second packet
    // field is refused.
    if (recordSize + fields.GetPosition() != request.size) {
        exchange.Violation("bytes follow the machine identifier");
        return false;
    }
    return true;
}

}  // namespace SimServer
