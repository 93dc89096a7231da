// The machine identifier: a lower-case hexadecimal text made from the hardware addresses
// of the network adapters, sent with every log-on as packet field 1000. It is made once
// and stored in "Users.dat" (lobby/logon/UsersFile.h); the stored one is used from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The identifier text of these adapter addresses: each byte printed with "%x" (no leading
// zero, so 0x0A gives "a"), the adapters one after another. Without any address it is made
// from the four bytes of `now` (seconds since 1970) and the four of `tick` instead, each
// in little-endian order. Not cut: callers keep 32 characters.
std::string MakeMachineIdText(const std::vector<std::vector<std::uint8_t>>& addresses, std::uint32_t now,
                              std::uint32_t tick);

// The hardware addresses of this machine's network adapters (loopback and empty or
// all-zero addresses left out), in the system's order.
std::vector<std::vector<std::uint8_t>> GetAdapterAddresses();

// The identifier of this machine, as MakeMachineIdText makes it from GetAdapterAddresses.
std::string GetMachineId();
