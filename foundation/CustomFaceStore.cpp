#include "foundation/CustomFaceStore.h"

#include "platform/brannic/LittleEndian.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

using LittleEndian::AppendU32;

}  // namespace

CCustomFaceStore& CCustomFaceStore::GetInstance()
{
    static CCustomFaceStore store;
    return store;
}

std::string CCustomFaceStore::FacePath(std::uint32_t userId) const
{
    const std::string folder = m_folder.empty() ? win32::DataFolderPath() : m_folder;
    return folder + "/CustomFace/" + std::to_string(static_cast<std::int32_t>(userId)) + ".DAT";
}

bool CCustomFaceStore::LoadFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t& size, void* buffer)
{
    const std::uint32_t capacity = size;
    size = 0;
    std::ifstream in(FacePath(userId), std::ios::binary);
    unsigned char head[kHeadSize];
    if (!in || !in.read(reinterpret_cast<char*>(head), kHeadSize))
        return false;
    const std::uint32_t dataSize = LittleEndian::GetU32(head + 12);
    if (std::memcmp(head, kMagic, 4) != 0 || LittleEndian::GetU32(head + 8) != faceKey || dataSize > capacity ||
        (dataSize > 0 && buffer == nullptr))
        return false;
    in.seekg(0, std::ios::end);
    if (static_cast<std::uint64_t>(in.tellg()) != std::uint64_t{dataSize} + kHeadSize)
        return false;
    in.seekg(kHeadSize);
    if (dataSize > 0 && !in.read(static_cast<char*>(buffer), dataSize))
        return false;
    size = dataSize;
    return true;
}

bool CCustomFaceStore::SaveFace(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t size, const void* data)
{
    if (size > 0 && data == nullptr)
        return false;
    const std::string path = FacePath(userId);
    if (!win32::CreateFolderPath(path.substr(0, path.rfind('/')))) {
        Skarn::Logger::Instance().LogFormat("Custom face store: cannot make the folder of %s (%s)", win32::Utf8ToGbk(path).c_str(),
                                            std::strerror(errno));
        return false;
    }
    std::string content(kMagic, 4);
    AppendU32(content, userId);
    AppendU32(content, faceKey);
    AppendU32(content, size);
    if (size > 0)
        content.append(static_cast<const char*>(data), size);
    if (const int error = win32::WriteFileAtomically(path, content); error != 0) {
        Skarn::Logger::Instance().LogFormat("Custom face store: cannot write %s (%s)", win32::Utf8ToGbk(path).c_str(),
                                            std::strerror(error));
        return false;
    }
    return true;
}
