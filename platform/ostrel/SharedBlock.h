// A small named block of shared memory between the lobby and a program it starts.
//
// The block of a name N is the file "block-<hash of N>" in this user's private folder
// (ChannelFolder.h), mode 0600, mapped shared, made and opened through the folder's
// descriptor. Its creator makes it exclusively (an existing name fails, as a mapping that
// already exists does; a link is never followed), holds a lock on it while it has it, and
// removes it again when it closes the block; the other side opens the existing block by
// the same name. Unlike a page-file mapping, the file outlives its processes: RemoveStale
// clears what a lobby that died left behind.
//
// A mapped page with no storage behind it, or past the end of its file, raises SIGBUS when
// touched. So the block is given its storage before it has its size and is mapped (a full
// disk is then an error of Create), and the opener makes sure of the storage too before it
// maps. Nobody shortens a block: its maker and its opener never do, and the folder (0700)
// and the file (0600) let no other user near it; a process of this user's could, but such a
// process may as well end or trace the lobby itself.
//
// The 32-bit words are read and written atomically: the two processes use them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ostrel/ChannelFolder.h"

namespace ostrel {

class CSharedBlock {
public:
    CSharedBlock() = default;
    ~CSharedBlock() { Close(); }
    CSharedBlock(const CSharedBlock&) = delete;
    CSharedBlock& operator=(const CSharedBlock&) = delete;

    // Makes the block of `name` (`size` bytes, zeroed) in `folder`, the channel folder its
    // maker holds (OpenChannelFolder). False when the name is not usable (empty, with "/",
    // too long), already exists, there is no folder, or the memory cannot be had; `error`
    // then gets why (EINVAL, EEXIST for a name taken, ENOSPC or EDQUOT for a full disk,
    // what else the system said).
    bool Create(const Folder& folder, const std::string& name, std::size_t size, int* error = nullptr);
    // Opens the existing block of `name`; its size is the block's.
    bool Open(const std::string& name);
    // Unmaps the block; the creator also removes its name.
    void Close();

    bool IsOpen() const { return m_view != nullptr; }
    std::size_t Size() const { return m_size; }
    // The block's file (its path).
    std::string Name() const { return m_folder != nullptr ? m_folder->PathOf(m_file) : std::string(); }

    // Words at offsets inside the block (u32 at multiples of 4); 0 and nothing written
    // outside it.
    std::uint16_t Load16(std::size_t offset) const;
    void Store16(std::size_t offset, std::uint16_t value);
    std::uint32_t Load32(std::size_t offset) const;
    void Store32(std::size_t offset, std::uint32_t value);
    // Sets the word to `desired` only while it holds `expected`; true when it did.
    bool Exchange32(std::size_t offset, std::uint32_t expected, std::uint32_t desired);

    // Removes this user's blocks of `size` bytes whose creator's lock is free and for which
    // `ownerGone` (given the block's bytes) answers true, with the channel of the same name,
    // which their maker left too. Returns how many blocks went.
    static int RemoveStale(std::size_t size, const std::function<bool(const std::uint8_t* bytes)>& ownerGone);

private:
    void* m_view = nullptr;
    std::size_t m_size = 0;
    Folder m_folder;
    std::string m_file;  // its name in the folder
    int m_lock = -1;     // the creator's: the file, locked

};

}  // namespace ostrel
