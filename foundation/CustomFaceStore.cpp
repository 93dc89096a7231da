#include "foundation/CustomFaceStore.h"

#include "platform/brannic/LittleEndian.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/StoredEntry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using LittleEndian::AppendU32;

// The faces' folder "CustomFace" of `folder`, held: a link there followed only as the user's
// own (platform/win32/StoredEntry.h), made first when `make`. Closed with the object; not
// open when it is not there or is refused (errno set).
class FaceFolder {
public:
    FaceFolder(const std::string& folder, bool make) : m_path(folder + "/CustomFace")
    {
        if (!make || win32::CreateFolderPath(m_path))
            m_fd = win32::OpenStoredFolder(m_path, O_RDONLY);
    }
    ~FaceFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FaceFolder(const FaceFolder&) = delete;
    FaceFolder& operator=(const FaceFolder&) = delete;
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

std::string FaceName(std::uint32_t userId)
{
    return std::to_string(static_cast<std::int32_t>(userId)) + ".DAT";
}

}  // namespace

CCustomFaceStore& CCustomFaceStore::GetInstance()
{
    static CCustomFaceStore store;
    return store;
}

std::string CCustomFaceStore::Folder() const
{
    return m_folder.empty() ? win32::DataFolderPath() : m_folder;
}

std::string CCustomFaceStore::FacePath(std::uint32_t userId) const
{
    return Folder() + "/CustomFace/" + FaceName(userId);
}

bool CCustomFaceStore::LoadFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t& size, void* buffer)
{
    const std::uint32_t capacity = size;
    size = 0;
    const FaceFolder folder(Folder(), false);
    if (folder.Fd() < 0)
        return false;
    const std::string name = FaceName(userId);
    // Only a plain file, never through a link but the user's, and no more than a picture the
    // caller takes.
    std::string content;
    const std::size_t limit = std::size_t{kHeadSize} + capacity;
    const int error = win32::ReadStoreFileIn(folder.Fd(), name, content, limit);
    if (error != 0 && error != EFBIG)
        return false;
    const auto* head = reinterpret_cast<const unsigned char*>(content.data());
    const bool headRead = content.size() >= kHeadSize && std::memcmp(head, kMagic, 4) == 0;
    const std::uint32_t dataSize = headRead ? LittleEndian::GetU32(head + 12) : 0;
    // A picture larger than the buffer is read no further (it is no damage when the file
    // goes on past what was read); any other file must be its head and picture exactly.
    if (headRead && dataSize > capacity && error == EFBIG)
        return false;
    if (!headRead || error == EFBIG || content.size() != std::size_t{kHeadSize} + dataSize) {
        // Not of this form: kept aside (one copy), and the picture is asked for again.
        const int moved = win32::MoveAsideIn(folder.Fd(), name, ".damaged");
        Skarn::Logger::Instance().LogFormat("Custom face store: %s is damaged%s",
                                            win32::Utf8ToGbk(FacePath(userId)).c_str(),
                                            moved == 0 ? ", kept as .damaged" : "");
        return false;
    }
    // Another version of the picture is asked for again.
    if (LittleEndian::GetU32(head + 8) != faceKey || (dataSize > 0 && buffer == nullptr))
        return false;
    if (dataSize > 0)
        std::memcpy(buffer, content.data() + kHeadSize, dataSize);
    size = dataSize;
    return true;
}

bool CCustomFaceStore::SaveFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t size, const void* data)
{
    if (size > 0 && data == nullptr)
        return false;
    const std::string path = FacePath(userId);
    const FaceFolder folder(Folder(), true);
    if (folder.Fd() < 0) {
        Skarn::Logger::Instance().LogFormat("Custom face store: the folder %s cannot be used (%s)",
                                            win32::Utf8ToGbk(folder.Path()).c_str(), std::strerror(errno));
        return false;
    }
    std::string content(kMagic, 4);
    AppendU32(content, userId);
    AppendU32(content, faceKey);
    AppendU32(content, size);
    if (size > 0)
        content.append(static_cast<const char*>(data), size);
    if (const int error = win32::WriteFileAtomicallyIn(folder.Fd(), FaceName(userId), content); error != 0) {
        Skarn::Logger::Instance().LogFormat("Custom face store: cannot write %s (%s)", win32::Utf8ToGbk(path).c_str(),
                                            std::strerror(error));
        return false;
    }
    return true;
}
