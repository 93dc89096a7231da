// Replies of the log-on server as literal bytes, laid out by the offsets of their records
// (never through the writer that shares the reader's code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/WireLayout.h"

namespace logonbytes {

using Bytes = std::vector<std::uint8_t>;

// The fixed 80 bytes of a 71/100, field by field as the log-on server lays them out, for
// user 10001 (game id 800001, face 3); no packet fields follow.
inline const Bytes kLogonRecord = {
    0x32, 0, 0, 0, 0, 0, 0, 0,                 // second score figure: 50
    0xE8, 0x03, 0, 0, 0, 0, 0, 0,              // first score figure: 1000
    0xC8, 0, 0, 0, 0, 0, 0, 0,                 // third score figure: 200
    0, 0, 0, 0, 0, 0, 0, 0,                    // fourth value
    0, 0, 0, 0, 0, 0, 0, 0,                    // member expiry
    0x11, 0x27, 0, 0,                          // user id 10001
    0x01, 0x35, 0x0C, 0,                       // game id 800001
    0x2A, 0, 0, 0,                             // face key
    0, 0, 0, 0,                                // not read
    0x78, 0, 0, 0,                             // experience
    0x03, 0,                                   // face id
    0, 0,                                      // status
    0, 0,                                      // member order, not read
    0x01, 0,                                   // level
    0x03, 0,                                   // room limit
    0, 0,                                      // sign-in days
    0, 0,                                      // copied word
    0, 0, 0, 0, 0, 0,                          // not read
};

// The same record of a user with a picture of their own (face id 0xFFFF at offset 60): the
// log-on connection stays open after the list to ask for it.
inline Bytes CustomFaceLogonRecord()
{
    Bytes record = kLogonRecord;
    record[60] = 0xFF;
    record[61] = 0xFF;
    return record;
}

// One game type (72/100): display 1, type 1, expand 0, the name "Cards" in its 32 bytes.
inline Bytes TypeListBody()
{
    Bytes body = {0x01, 0, 0x01, 0, 0, 0, 'C', 'a', 'r', 'd', 's'};
    body.resize(38, 0);
    return body;
}

// A refused log-on (71/101, 140 bytes): code, a value, flags, a word, the text in 128 bytes.
inline Bytes RefusalBody(std::uint32_t code, const std::string& text)
{
    return testsupport::WireLayout(140).U32(0, code).Text(12, text).bytes;
}

// "The lobby is out of date" (3/100): a byte, then 0 (no other version allowed).
inline const Bytes kOutOfDate = {0x01, 0x00};

}  // namespace logonbytes
