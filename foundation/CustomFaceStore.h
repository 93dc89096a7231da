// Users' custom face pictures kept on disk, one file per user, so that a picture that has
// not changed is not fetched again. The log-on window keeps the signed-in user's own face
// here and the rooms keep other users' faces.
//
// File "CustomFace/<user id>.DAT" (the id as a signed 32-bit decimal) in the store's folder,
// by default the user's data folder (platform/win32/Folders.h). Little-endian:
//
//   +0  "ECAF"      +4 u32 user id      +8 u32 face key (the picture's version)
//   +12 u32 size    +16 the picture's bytes; the file is exactly size + 16 bytes long
//
// A file that is short, long, of another face key, not of this form, or whose picture is
// larger than the caller's buffer counts as absent: the caller asks the server again. One
// that is short, long or not of this form is damaged, and kept aside ("<id>.DAT.damaged",
// one copy). The folder "CustomFace" and each file may be links the user made
// (platform/win32/StoredEntry.h), followed to what they lead to; no other link is read or
// written through. A file is read only as a plain file, replaced whole (written beside it,
// then renamed over it; never over a file that may not be read), so a crash never leaves
// half a picture; the folder is held while a file is read, written or moved aside.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class CCustomFaceStore {
public:
    static constexpr char kMagic[4] = {'E', 'C', 'A', 'F'};
    static constexpr std::uint32_t kHeadSize = 16;

    static CCustomFaceStore& GetInstance();

    CCustomFaceStore() = default;
    virtual ~CCustomFaceStore() = default;

    // The folder that holds "CustomFace" (a native path); empty: the user's data folder.
    void SetFolder(std::string folder) { m_folder = std::move(folder); }
    // The file of a user (native path).
    std::string FacePath(std::uint32_t userId) const;

    // The stored picture of (user id, face key) into `buffer`: `size` gives the buffer's
    // capacity and receives the picture's size. False, with `size` 0, when there is none.
    virtual bool LoadFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t& size, void* buffer);
    // Stores a picture; false (and the old file, if any, kept) when it cannot be written.
    virtual bool SaveFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t size, const void* data);

private:
    // The folder that holds "CustomFace" (native).
    std::string Folder() const;

    std::string m_folder;
};
