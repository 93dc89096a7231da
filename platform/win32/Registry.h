// The key store that stands in for the current user's registry (HKEY_CURRENT_USER).
//
// Keys hold subkeys and values; values are strings (REG_SZ), 32-bit numbers (REG_DWORD)
// or bytes (REG_BINARY); other kinds are kept as bytes with their kind. Key and value
// names are GBK text, matched without regard to the case of ASCII letters and kept as
// first written; "\" separates the keys of a path. Enumeration is in a stable order:
// sorted by name without regard to case.
//
// Everything lives in one file, $XDG_CONFIG_HOME/Tarnwick/registry (mode 0600), read
// when it changed (never more than kKeyStoreMaxSize of it, never through a link, never
// from anything but a plain file) and replaced atomically by every change, so a crash or a
// failed write leaves the previous content. A change that would make the file longer than
// kKeyStoreMaxSize is refused and reported (ERROR_DISK_FULL): the file stays as it was, and
// what is written is always read back whole. A file that cannot be read as a key store is
// moved aside ("registry.damaged-whole"), reported (platform/win32/Report.h) and the store
// starts empty; a file with damaged lines keeps the lines that read (TakeKeyStoreDamage),
// its content copied aside ("registry.damaged-lines"), and a file longer than the store
// reads is kept aside whole ("registry.damaged-long"). One copy of each kind is kept: a
// newer one replaces the older. A file that cannot be read at the moment (a read error of
// the disk, no permission to read it), or that is damaged and cannot be moved aside, is
// reported and left as it is: calls fail with ERROR_CANTREAD until it reads.
// Changes from several processes are serialised by a lock file beside it ("registry.lock").
// Only HKEY_CURRENT_USER holds keys; the other roots have none.
//
// An open key names its path: once the key is deleted, calls on it give
// ERROR_KEY_DELETED (until a key of that path is made again).
//
// Calls return ERROR_SUCCESS or an error code (platform/win32/LastError.h), like the
// Windows functions of the same names. Safe from any thread.
#pragma once

#include "platform/win32/LastError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace win32 {

using HKEY = struct HKEY__*;
using REGSAM = std::uint32_t;
using LSTATUS = std::int32_t;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Access rights and options are accepted and not checked: the store belongs to the user.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};
enum : std::uint32_t { REG_OPTION_NON_VOLATILE = 0 };
enum : std::uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result);
LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result);
// Opens the key, creating it and every missing key on its path. `disposition` (may be
// null) tells whether it was created.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, std::uint32_t reserved, char* keyClass,
                        std::uint32_t options, REGSAM access, void* security, HKEY* result,
                        std::uint32_t* disposition);
LSTATUS RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// Reads a value. `type`, `data` and `dataSize` may be null. With `data` null the size is
// told; with a buffer too small ERROR_MORE_DATA and the size needed. A string comes with
// its terminating zero (counted in the size).
LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* dataSize);
// Writes a value. A REG_DWORD takes exactly 4 bytes; a string's terminating zeros are not
// stored (a string is always read back with exactly one).
LSTATUS RegSetValueExA(HKEY key, const char* valueName, std::uint32_t reserved, std::uint32_t type,
                       const std::uint8_t* data, std::uint32_t dataSize);
LSTATUS RegDeleteValueA(HKEY key, const char* valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has).
LSTATUS RegDeleteKeyA(HKEY key, const char* subKey);
// Deletes a key with everything below it; with `subKey` null, everything below `key`.
LSTATUS RegDeleteTreeA(HKEY key, const char* subKey);
inline LSTATUS SHDeleteKeyA(HKEY key, const char* subKey) { return RegDeleteTreeA(key, subKey); }

// The subkey or value at `index` in the enumeration order; ERROR_NO_MORE_ITEMS past the
// end. Sizes go in as buffer sizes and come out as the name's length without its zero
// (ERROR_MORE_DATA when the name does not fit). The unused Windows arguments must be null.
LSTATUS RegEnumKeyExA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                      std::uint32_t* reserved, char* keyClass, std::uint32_t* classSize,
                      void* lastWriteTime);
LSTATUS RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameSize);
LSTATUS RegEnumValueA(HKEY key, std::uint32_t index, char* valueName, std::uint32_t* valueNameSize,
                      std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data,
                      std::uint32_t* dataSize);

// The file that holds the store (for messages and tests).
std::string KeyStoreFilePath();
// The most of the file the store reads: a longer file is read that far (see KeyStoreDamage).
inline constexpr std::size_t kKeyStoreMaxSize = std::size_t{4} << 20;
// Removes the copies of damaged store files kept beside the store (they hold what the
// store held: saved accounts among it), and what writers that died left of the store and
// of those copies (win32::RemoveStrayTemporaries); the number removed. The store removes
// those leftovers by itself when a process first reads it.
int RemoveKeyStoreCopies();

// What reading a damaged file lost, for the program to tell the user once. A file that is
// not the store's is lost whole (moved aside, the store starts empty): one whose lines do
// not read as the store's, or that is no plain file (a folder, a FIFO or device). The
// store's file may be a symbolic link the user made (platform/win32/StoredEntry.h): what
// it leads to is read and written, and a damaged one moved aside beside it. A file
// without read permission is told as `unreadable`, and so is a link that is refused (as
// `refusedLink` too): it stays where it is and nothing of it is read or written until it
// may be read. In a file that is the store's, only its damaged lines are left out (a
// damaged or missing first line is one of them when the lines after it read; a byte-order
// mark and CR line ends are no damage), with the values after a damaged key line, whose
// key cannot be named: their content is copied aside and the lines that read replace the
// file. A file longer than kKeyStoreMaxSize is read that far: the rest is lost (the file
// is kept aside whole). A repaired file is written no longer than kKeyStoreMaxSize: the
// last keys of its text are left out until it fits, and told as lost keys.
// The string value that names a lost key for the user (KeyStoreDamage::LostKey).
inline constexpr const char* kLostKeyNamedBy = "UserAccount";
struct KeyStoreDamage {
    bool wholeFile = false;
    std::size_t lostLines = 0;        // with wholeFile: 0
    std::vector<std::string> keys;    // paths ("A\\B") of keys that lost values, where known
    // The keys whose own line was damaged, so that every value after it was lost, each with
    // what the text still tells: its path as far as the line reads ("" when nothing of it
    // does), how many value lines followed it, and the strings among them that read and
    // name it (values named kLostKeyNamedBy; no other value, a password's cipher or a
    // token, is kept).
    struct LostKey {
        std::string path;
        std::size_t valueLines = 0;
        std::vector<std::pair<std::string, std::string>> strings;  // (value name, text)
    };
    std::vector<LostKey> lostKeys;
    bool cut = false;                 // longer than kKeyStoreMaxSize
    std::string keptAs;               // the damaged content's copy, "" when none was made
    bool unreadable = false;          // with wholeFile: may not be read, left as it is
    bool refusedLink = false;         // with unreadable: a link that is refused
};
// The damage found since the last call (the file is read when it changed), or nothing.
std::optional<KeyStoreDamage> TakeKeyStoreDamage();

// Groups the changes one thread makes while it lives into one replacement of the file,
// written when it ends: a single write instead of one per changed value. From its start
// to its end it holds the writers' lock, so other processes' changes and other threads'
// changes wait; the thread's own calls work as usual and see their changes at once.
// Batches nest (the outermost one writes, as it was asked to). When the final write fails
// the changes are reported and dropped, and the store reads the file again. Without the
// lock file the batch does nothing and every change is written as it comes.
//
// Write::InBackground hands the final write to the writer thread
// (WriteFileAtomicallyInBackground) with the writers' lock, which it lets go once the file
// is replaced: the batch's end does not wait for the disk, this process reads the changes
// at once, other writers wait for the file, and a failure is reported from that thread.
class CKeyStoreBatch {
public:
    enum class Write { Now, InBackground };
    explicit CKeyStoreBatch(Write write = Write::Now);
    ~CKeyStoreBatch();
    CKeyStoreBatch(const CKeyStoreBatch&) = delete;
    CKeyStoreBatch& operator=(const CKeyStoreBatch&) = delete;
};

}  // namespace win32
