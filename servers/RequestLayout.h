// Checks of requests against their layouts, shared by the servers of the simulated
// platform: a record walked field by field that notes the first place where it breaks its
// layout (a text without its zero or with bytes after it, a digest that is not 32
// lowercase hexadecimal digits, padding that is not zero, a record cut short), and the
// machine identifier that follows the log-on records as packet field 1000.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/WireRecord.h"
#include "servers/Server.h"

namespace SimServer {

bool IsLowerHex(char c);

class LayoutCheck {
public:
    explicit LayoutCheck(const Request& request) : m_reader(request.data, request.size) {}

    std::uint8_t U8() { return m_reader.U8(); }
    std::uint16_t U16() { return m_reader.U16(); }
    std::uint32_t U32() { return m_reader.U32(); }
    std::int64_t I64() { return m_reader.I64(); }
    void Skip(std::size_t count) { m_reader.Skip(count); }

    // A NUL-ended text inside `width` bytes, zero after its end.
    std::string Text(std::size_t width, const char* what, bool mayBeEmpty = true);
    // 32 lowercase hexadecimal digits inside `width` bytes (with `terminated` false: the
    // 32 digits fill the field, no zero).
    std::string Digest(std::size_t width, const char* what, bool terminated = true);
    void Zeros(std::size_t count, const char* what);
    // The record ends here: nothing follows (`fields` false) or only packet fields do.
    void End(const char* what);

    void Fail(const std::string& problem);
    const std::string& Problem() const { return m_problem; }
    bool Ok() const { return m_problem.empty() && m_reader.Ok(); }
    std::size_t Offset() const { return m_reader.Offset(); }

private:
    CRecordReader m_reader;
    std::string m_problem;
};

// The packet fields behind a record of `recordSize` bytes hold exactly the 33-byte machine
// identifier (field 1000); otherwise a violation of the exchange's request.
bool CheckMachineIdField(CExchange& exchange, std::size_t recordSize);

}  // namespace SimServer
