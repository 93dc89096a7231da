// The invalid-argument exception that the system's containers and helpers raise for a bad
// index, a negative size or a similar misuse by the caller.
//
// It derives from std::invalid_argument, so code that does not know the class can still
// catch it as a standard exception.
#pragma once

#include <stdexcept>
#include <string>

class CInvalidArgException : public std::invalid_argument {
public:
    CInvalidArgException() : std::invalid_argument("invalid argument") {}
    explicit CInvalidArgException(const std::string& what) : std::invalid_argument(what) {}
};

[[noreturn]] inline void AfxThrowInvalidArgException()
{
    throw CInvalidArgException();
}
