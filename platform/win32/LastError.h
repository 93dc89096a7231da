// The calling thread's last error code, as the Windows-style calls of this layer report
// it: a call that fails stores a code here and returns its failure value; callers that
// want the reason read it with GetLastError().
#pragma once

#include <cstdint>

namespace win32 {

// Codes with the values Windows gives them, so code that compares or logs them reads the
// same. Anything else that goes wrong is reported as ERROR_GEN_FAILURE.
enum : std::uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_BAD_FORMAT = 11,
    ERROR_WRITE_FAULT = 29,
    ERROR_GEN_FAILURE = 31,
    ERROR_HANDLE_DISK_FULL = 39,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_BAD_EXE_FORMAT = 193,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_BADDB = 1009,
    ERROR_BADKEY = 1010,
    ERROR_CANTOPEN = 1011,
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_KEY_DELETED = 1018,
};

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The code that stands for an errno value.
std::uint32_t ErrorFromErrno(int err);

}  // namespace win32
