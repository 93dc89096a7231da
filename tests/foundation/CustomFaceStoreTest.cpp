// The custom face store: pictures kept per user and face key, and files that do not hold
// what their head says counted as absent.
#include "foundation/CustomFaceStore.h"
#include "tests/support/TempFolder.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

class CustomFaceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetFolder(folder.Path()); }

    std::string File(std::uint32_t userId) const { return folder.Read("CustomFace/" + std::to_string(userId) + ".DAT"); }

    // The stored picture, or nothing; `capacity` is the caller's buffer.
    std::optional<std::string> Load(std::uint32_t userId, std::uint32_t faceKey, std::uint32_t capacity = 8192)
    {
        std::vector<char> buffer(capacity + 1, '#');
        std::uint32_t size = capacity;
        const bool found = store.LoadFace(userId, faceKey, size, buffer.data());
        if (!found) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(buffer[0], '#') << "nothing is written for a face that is absent";
            return std::nullopt;
        }
        EXPECT_EQ(buffer[size], '#') << "nothing is written past the picture";
        return std::string(buffer.data(), size);
    }

    static std::string Head(const char* magic, std::uint32_t userId, std::uint32_t key, std::uint32_t size)
    {
        std::string head(magic, 4);
        for (std::uint32_t value : {userId, key, size})
            LittleEndian::AppendU32(head, value);
        return head;
    }

    testsupport::TempFolder folder;
    CCustomFaceStore store;
};

TEST_F(CustomFaceStoreTest, PicturesComeBackForTheirFaceKey)
{
    ASSERT_TRUE(store.SaveFace(10001, 7, 5, "JPEG!"));
    EXPECT_EQ(File(10001), Head("ECAF", 10001, 7, 5) + "JPEG!");
    EXPECT_EQ(Load(10001, 7), "JPEG!");
    EXPECT_EQ(Load(10001, 8), std::nullopt);   // another version of the picture
    EXPECT_EQ(Load(10002, 7), std::nullopt);   // nobody stored

    // A shorter picture replaces the file whole.
    ASSERT_TRUE(store.SaveFace(10001, 9, 2, "ok"));
    EXPECT_EQ(File(10001), Head("ECAF", 10001, 9, 2) + "ok");
    EXPECT_EQ(Load(10001, 9), "ok");

    // An empty picture is a 16-byte file that loads.
    ASSERT_TRUE(store.SaveFace(10003, 1, 0, nullptr));
    EXPECT_EQ(File(10003).size(), 16u);
    EXPECT_EQ(Load(10003, 1), "");

    // Ids above 2^31 are written as the signed numbers they were.
    ASSERT_TRUE(store.SaveFace(0xFFFFFFFEu, 1, 1, "x"));
    EXPECT_TRUE(folder.Exists("CustomFace/-2.DAT"));
}

TEST_F(CustomFaceStoreTest, DamagedFilesCountAsAbsent)
{
    // A damaged file is kept aside (the copy of the one before replaced); a picture too
    // large for the buffer, or of another face key, is no damage and stays.
    const struct {
        const char* what;
        std::string content;
        bool damaged;
    } cases[] = {
        {"empty", "", true},
        {"shorter than its head", Head("ECAF", 1, 7, 4).substr(0, 10), true},
        {"another magic", Head("FACE", 1, 7, 4) + "abcd", true},
        {"bytes missing", Head("ECAF", 1, 7, 4) + "abc", true},
        {"bytes beyond the picture", Head("ECAF", 1, 7, 4) + "abcde", true},
        {"a size beyond the buffer", Head("ECAF", 1, 7, 9000) + std::string(9000, 'z'), false},
        {"a size beyond any file", Head("ECAF", 1, 7, 0xFFFFFFF0u) + "abcd", true},
        {"another face key", Head("ECAF", 1, 8, 4) + "abcd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder / "CustomFace/1.DAT.damaged");
        folder.Write("CustomFace/1.DAT", c.content);
        EXPECT_EQ(Load(1, 7), std::nullopt);
        EXPECT_EQ(folder.Exists("CustomFace/1.DAT"), !c.damaged);
        EXPECT_EQ(folder.Exists("CustomFace/1.DAT.damaged"), c.damaged);
        if (c.damaged) {
            EXPECT_EQ(folder.Read("CustomFace/1.DAT.damaged"), c.content) << "kept as it was";
        }
    }
    // A link the user made in a picture's place is read and written through, and stays; one
    // in a folder others may write is neither read nor written through or over (and a FIFO
    // is not waited on).
    folder.Write("elsewhere", Head("ECAF", 1, 7, 4) + "abcd");
    std::filesystem::remove(folder / "CustomFace/1.DAT");
    ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "CustomFace/1.DAT").c_str()), 0);
    EXPECT_EQ(Load(1, 7), "abcd");
    ASSERT_TRUE(store.SaveFace(1, 7, 4, "efgh"));
    EXPECT_EQ(folder.Read("elsewhere"), Head("ECAF", 1, 7, 4) + "efgh");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "CustomFace/1.DAT"));
    ASSERT_EQ(::chmod((folder / "CustomFace").c_str(), 0777), 0);
    EXPECT_EQ(Load(1, 7), std::nullopt);
    EXPECT_FALSE(store.SaveFace(1, 7, 4, "ijkl"));
    ASSERT_EQ(::chmod((folder / "CustomFace").c_str(), 0755), 0);
    EXPECT_EQ(folder.Read("elsewhere"), Head("ECAF", 1, 7, 4) + "efgh") << "never written through";
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "CustomFace/1.DAT"));
    EXPECT_FALSE(folder.Exists("CustomFace/1.DAT.damaged"));
    std::filesystem::remove(folder / "CustomFace/1.DAT");
    ASSERT_EQ(::mkfifo((folder / "CustomFace/1.DAT").c_str(), 0600), 0);
    EXPECT_EQ(Load(1, 7), std::nullopt);
    std::filesystem::remove(folder / "CustomFace/1.DAT");
    // The same picture fits a buffer of its size and not one a byte smaller.
    folder.Write("CustomFace/1.DAT", Head("ECAF", 1, 7, 4) + "abcd");
    EXPECT_EQ(Load(1, 7, 4), "abcd");
    EXPECT_EQ(Load(1, 7, 3), std::nullopt);
}

TEST_F(CustomFaceStoreTest, AFailedWriteIsReportedAndKeepsTheOldPicture)
{
    // A file where the folder should be, and a folder where the file should be.
    CCustomFaceStore blocked;
    folder.Write("blocked", "a file");
    blocked.SetFolder(folder / "blocked");
    EXPECT_FALSE(blocked.SaveFace(5, 1, 3, "new"));
    ASSERT_EQ(mkdir((folder / "CustomFace").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder / "CustomFace/6.DAT").c_str(), 0700), 0);
    EXPECT_FALSE(store.SaveFace(6, 1, 3, "new"));

    // A folder that takes no new file: the old picture stays whole.
    ASSERT_TRUE(store.SaveFace(5, 1, 3, "old"));
    ASSERT_EQ(chmod((folder / "CustomFace").c_str(), 0500), 0);
    bool written = store.SaveFace(5, 2, 3, "new");
    chmod((folder / "CustomFace").c_str(), 0700);
    if (written) {
        // Permissions do not stop root; a file-size limit does: the disk takes no more
        // than 10 bytes of the new file.
        ASSERT_TRUE(store.SaveFace(5, 1, 3, "old"));
        struct rlimit limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit small = {10, limit.rlim_max};
        const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        written = store.SaveFace(5, 2, 3, "new");
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Load(5, 1), "old");
    std::size_t entries = 0;  // 5.DAT and the folder 6.DAT: no temporary file left
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "CustomFace"))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// The faces' folder kept elsewhere and linked by the user: pictures are stored and read
// there, and the link stays. The same link in a folder others may write, or leading into
// one, is refused: nothing is read or written through it, and what it leads to stays.
TEST_F(CustomFaceStoreTest, AFacesFolderTheUserLinkedIsUsedAndAnyOtherIsRefused)
{
    ASSERT_EQ(::mkdir((folder / "disk2").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder / "disk2/faces").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((folder / "disk2/faces").c_str(), (folder / "CustomFace").c_str()), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(store.SaveFace(10001, 7 + round, 5, "JPEG!"));
        EXPECT_EQ(folder.Read("disk2/faces/10001.DAT"), Head("ECAF", 10001, 7 + round, 5) + "JPEG!");
        EXPECT_EQ(Load(10001, 7 + round), "JPEG!");
    }
    folder.Write("disk2/faces/10002.DAT", "damaged");
    EXPECT_EQ(Load(10002, 1), std::nullopt);
    EXPECT_EQ(folder.Read("disk2/faces/10002.DAT.damaged"), "damaged") << "kept aside where it lay";
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "CustomFace"));

    const auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Load(10001, 8), std::nullopt);
        EXPECT_FALSE(store.SaveFace(10001, 9, 3, "new"));
        EXPECT_EQ(folder.Read("disk2/faces/10001.DAT"), Head("ECAF", 10001, 8, 5) + "JPEG!");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "CustomFace"));
    };
    ASSERT_EQ(::chmod((folder / "disk2/faces").c_str(), 0777), 0);
    refused("a link into a folder others may write");
    ASSERT_EQ(::chmod((folder / "disk2/faces").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
    refused("a link in a folder others may write");
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);
    EXPECT_EQ(Load(10001, 8), "JPEG!") << "put right, the pictures are there";
}

}  // namespace
