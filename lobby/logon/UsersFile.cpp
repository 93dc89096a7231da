#include "lobby/logon/UsersFile.h"

#include "foundation/ClientConfig.h"
#include "foundation/GameOption.h"
#include "foundation/Notice.h"
#include "foundation/WireRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/brannic/LittleEndian.h"

#include <cerrno>
#include <cstring>

namespace UsersFile {

namespace {

constexpr char kMark[4] = {'L', 'R', 'E', 'R'};
constexpr mode_t kFileMode = 0600;
const char* const kReadError = "读取系统配置文件错误，请重新安装游戏大厅解决此问题！";

std::string FolderOf(const CClientConfig& config)
{
    std::string folder = win32::DocumentsFolderPath();
    const std::string name = MakeUserFolderName(config.GetUserFolderName());
    if (!name.empty())
        folder += "/" + win32::GbkToUtf8(name);
    return folder + "/Users";
}

void PutText(CClientConfig& config, std::size_t offset, std::size_t width, const char* text)
{
    auto& image = config.UsersImage();
    CopyWireText(reinterpret_cast<char*>(image.data() + offset), width, text, text != nullptr ? width : 0);
}

std::string GetText(const CClientConfig& config, std::size_t offset, std::size_t width)
{
    const auto& image = config.UsersImage();
    const char* text = reinterpret_cast<const char*>(image.data() + offset);
    return std::string(text, strnlen(text, width));
}

bool HasMark(const CClientConfig& config)
{
    return std::memcmp(config.UsersImage().data() + kMarkOffset, kMark, sizeof kMark) == 0;
}

void StoreMachineId(CClientConfig& config, const std::string& machineId)
{
    auto& image = config.UsersImage();
    std::memcpy(image.data() + kMarkOffset, kMark, sizeof kMark);
    std::memset(image.data() + kMachineIdOffset, 0, kMachineIdSize);
    std::memcpy(image.data() + kMachineIdOffset, machineId.data(), std::min(machineId.size(), kMachineIdSize));
}

void LogWriteError(int error)
{
    Skarn::Logger::Instance().LogMsg(("Users.dat not written: " + std::string(std::strerror(error))).c_str());
}

// Writes `content` as the file in `folder`, making the folder when it is missing; logs a
// failure. Returns 0 or the errno value.
int WriteImage(const std::string& folder, const std::string& content)
{
    const std::string path = folder + "/Users.dat";
    int error = win32::WriteFileAtomically(path, content, kFileMode);
    if (error == ENOENT && win32::CreateFolderPath(folder, 0700))
        error = win32::WriteFileAtomically(path, content, kFileMode);
    if (error != 0)
        LogWriteError(error);
    return error;
}

std::string ImageBytes(const CClientConfig& config)
{
    const auto& image = config.UsersImage();
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

// Hands the image to the writer thread; a folder removed meanwhile is made again there.
// An image that stands for a file that could not be read is not written over it.
void WriteImageInBackground(const CClientConfig& config)
{
    if (config.UsersFileUnreadable()) {
        Skarn::Logger::Instance().LogMsg("Users.dat not written: the file there could not be read, and is kept");
        return;
    }
    std::string content = ImageBytes(config);
    std::string folder = FolderOf(config);
    std::string path = folder + "/Users.dat";
    win32::WriteFileAtomicallyInBackground(
        std::move(path), content, kFileMode, [folder = std::move(folder), content](int error) {
            if (error == ENOENT)
                WriteImage(folder, content);
            else if (error != 0)
                LogWriteError(error);
        });
}

// Moves a "Users.dat" that is no sound file aside ("Users.dat.damaged", replacing an older
// copy), never following it. 0, or the errno value (logged) when it cannot be moved.
int MoveDamagedAside(const std::string& path, const char* why)
{
    if (const int error = win32::MoveAside(path, ".damaged")) {
        Skarn::Logger::Instance().LogFormat("Users.dat %s and could not be moved aside (%s)", why,
                                            std::strerror(error));
        return error;
    }
    Skarn::Logger::Instance().LogFormat("Users.dat %s: kept as Users.dat.damaged, a new one is made", why);
    return 0;
}

}  // namespace

std::string PathOf(const CClientConfig& config)
{
    return FolderOf(config) + "/Users.dat";
}

std::uint32_t ReadWord(const CClientConfig& config, std::size_t offset)
{
    const auto& image = config.UsersImage();
    return CRecordReader(image.data() + offset, 4).U32();
}

void WriteWord(CClientConfig& config, std::size_t offset, std::uint32_t value)
{
    LittleEndian::PutU32(config.UsersImage().data() + offset, value);
}

void Load(CClientConfig& config, const std::string& machineId)
{
    // What an earlier save handed to the writer thread is read back.
    win32::WaitForBackgroundWrites();
    auto& image = config.UsersImage();
    const std::string path = PathOf(config);
    std::string content;
    const bool folderReady = win32::CreateFolderPath(FolderOf(config), 0700);
    // What a write killed half-way left beside it holds the remembered account.
    if (folderReady)
        win32::RemoveStrayTemporaries(path);
    // Only a plain file of the image's size is read.
    int error = folderReady ? win32::ReadStoreFile(path, content, image.size()) : errno;
    config.SetUsersFileUnreadable(false);
    // (A folder in its place is left alone: no file of ours, it may hold anything.)
    const bool odd = win32::IsOddStoreFile(error) && error != EFBIG && error != EISDIR;
    if (odd || error == EFBIG || (error == 0 && content.size() != image.size())) {
        // No plain file (a FIFO or device), or one of another size: kept aside, and a new
        // file takes its place.
        const int moved = MoveDamagedAside(path, odd ? "is no plain file" : "is of another size");
        error = moved == 0 ? ENOENT : moved;
        content.clear();
    }
    if (error != 0 && error != ENOENT) {
        // The file stays as it is, and is not written over while it cannot be read (nor a
        // link that is refused). The identifier is still needed for every log-on: make it
        // in memory.
        config.SetUsersFileUnreadable(true);
        Skarn::Logger::Instance().LogFormat("Users.dat could not be read (%s): kept as it is, not written",
                                            std::strerror(error));
        if (!HasMark(config))
            StoreMachineId(config, machineId);
        ShowNotice(error == ELOOP ? RefusedLinkNote("系统配置文件", path, "本次登录的帐号和密码不会被记住。")
                                  : std::string(kReadError),
                   "提示信息");
        return;
    }
    if (odd)
        ShowNotice(kReadError, "提示信息");  // what was there is lost to this program
    bool write = false;
    if (content.size() == image.size()) {
        std::memcpy(image.data(), content.data(), image.size());
        if (ReadWord(config, kSignatureOffset) != CClientConfig::kUsersSignature) {
            Skarn::Logger::Instance().LogMsg("Users.dat has a damaged signature: repaired");
            WriteWord(config, kSignatureOffset, CClientConfig::kUsersSignature);
            write = true;
        }
    }
    if (!HasMark(config)) {
        StoreMachineId(config, machineId);
        write = true;
    }
    // The start does not wait for the disk: the writer thread stores it.
    if (write)
        WriteImageInBackground(config);
}

void Save(CClientConfig& config, bool guest, const char* account, const char* cipher, bool remember)
{
    if (guest)
        PutText(config, kGuestAccountOffset, kAccountSize, account);
    else
        WriteWord(config, kSaveCountOffset, ReadWord(config, kSaveCountOffset) + 1);
    PutText(config, kAccountOffset, kAccountSize, remember ? account : "");
    PutText(config, kPasswordOffset, kPasswordSize, remember ? cipher : "");
    // The log-on goes on while the writer thread puts the image on the disk.
    WriteImageInBackground(config);
}

void ForgetRemembered(CClientConfig& config)
{
    win32::RemoveStrayTemporaries(PathOf(config));
    PutText(config, kAccountOffset, kAccountSize, "");
    PutText(config, kPasswordOffset, kPasswordSize, "");
    WriteImageInBackground(config);
}

void ReplaceRememberedCipher(CClientConfig& config, const char* cipher)
{
    if (!RemembersPassword(config))
        return;
    PutText(config, kPasswordOffset, kPasswordSize, cipher);
    WriteImageInBackground(config);
}

void ForgetRememberedCipher(CClientConfig& config)
{
    if (RememberedCipher(config).empty())
        return;
    PutText(config, kPasswordOffset, kPasswordSize, "");
    WriteImageInBackground(config);
}

void GetMachineID(const CClientConfig& config, char out[33])
{
    std::memcpy(out, config.UsersImage().data() + kMachineIdOffset, kMachineIdSize);
    out[32] = '\0';
}

std::string GuestAccount(const CClientConfig& config)
{
    return GetText(config, kGuestAccountOffset, kAccountSize);
}

std::string RememberedAccount(const CClientConfig& config)
{
    return GetText(config, kAccountOffset, kAccountSize);
}

bool RemembersPassword(const CClientConfig& config)
{
    return !RememberedAccount(config).empty();
}

std::string RememberedCipher(const CClientConfig& config)
{
    return GetText(config, kPasswordOffset, kPasswordSize);
}

}  // namespace UsersFile
