// The custom face on the real 3D engine inside the frame, on an X server: a picture loaded
// into the face window through the script object, the selection previewed into its GUI
// image, the JPEG of the selection sent in its record, and a window's pixels put on the
// clipboard.
#include <QClipboard>
#include <QImage>

#include "lobby/LobbyConnection.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/faces/UIShowCustomFace.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/e2e/FrameOnScreen.h"
#include "platform/brannic/LittleEndian.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class RecordingConnection final : public ILobbyConnection {
public:
    struct Message {
        std::uint16_t main, sub;
        std::vector<std::uint8_t> data;
    };
    std::vector<Message> sent;

    bool EnsureLobbyConnected() override { return true; }
    void AddSocketSink(IClientSocketSink*, std::uint16_t) override {}
    void RemoveSocketSink(IClientSocketSink*) override {}
    bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back({main, sub, std::vector<std::uint8_t>(bytes, bytes + size)});
        return true;
    }
};

class EngineCustomFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FrameOnScreen::HasDisplay())
            GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(screen.Open("facetest", 1024, 740));
        SetLobbyConnection(&connection, nullptr);
        GetSelfUserRecord().dwUserID = 10001;
    }

    void TearDown() override
    {
        GetSelfUserRecord().Clear();
        if (GetLobbyConnection() == &connection)
            SetLobbyConnection(nullptr, nullptr);
    }

    void Run(const std::string& script)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(script, "test")) << screen.Log();
    }

    // A picture of 160 × 120: red on the left half, blue on the right, a white bar on top.
    std::string WritePicture()
    {
        QImage picture(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x)
                picture.setPixel(x, y, y < 10 ? qRgb(255, 255, 255) : x < 80 ? qRgb(220, 30, 30) : qRgb(30, 40, 220));
        const std::string path = screen.logFolder / "photo.png";
        EXPECT_TRUE(picture.save(QString::fromStdString(path)));
        return path;
    }

    static bool IsRed(QRgb c) { return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90; }
    static bool IsBlue(QRgb c) { return qBlue(c) > 170 && qRed(c) < 90 && qGreen(c) < 100; }

    FrameOnScreen screen;
    RecordingConnection connection;
};

TEST_F(EngineCustomFace, APictureIsShownPreviewedAndSentAsAJpegOfTheSelection)
{
    // The face window (200 × 150 at 100, 100), its selection frame (100 × 100 at 50, 25
    // inside it) and the preview image in a window of its own.
    Skarn::enableMaskImage(100, 100);
    Skarn::Imageset* previews = Skarn::ImagesetManager::Instance().CreateImageset(
        "RotatePlate", Skarn::RenderSys::Instance().GetRender()->createTexture(256, 256, 0), 256, 256);
    ASSERT_NE(previews, nullptr);
    ASSERT_NE(previews->DefineImage("facepreview", 0, 0, 100, 100), nullptr);
    Run(R"(
        local face = CreateWindow("StaticImage", "FacePanel")
        face:SetPosition(100, 100) face:SetSize(200, 150)
        local mask = face:CreateChild("StaticImage", "FaceMask")
        mask:SetPosition(50, 25) mask:SetSize(100, 100) mask:SetImage("Skarn:mask")
        local preview = CreateWindow("StaticImage", "FacePreview")
        preview:SetPosition(400, 100) preview:SetSize(100, 100) preview:SetImage("RotatePlate:facepreview")
        UIShowCustomFace:BindToWindow(face)
        UIShowCustomFace:SetMaskWindow(mask)
    )");
    Run("UIShowCustomFace:LoadUserFaceFromFile('" + WritePicture() + "')");
    Run("UIShowCustomFace:PreviewSelectedPhoto() UIShowCustomFace:SaveSelectedPhoto()");
    screen.Render(3);
    screen.KeepShot("-face");
    const QImage shot = screen.Screen();

    // The picture is centred in the face window at its own size: (120, 115) to (280, 235).
    EXPECT_TRUE(IsRed(shot.pixel(130, 200))) << std::hex << shot.pixel(130, 200);
    EXPECT_TRUE(IsBlue(shot.pixel(270, 200))) << std::hex << shot.pixel(270, 200);
    // The preview holds the selection: texture (50, 25) to (150, 125), red then blue.
    EXPECT_TRUE(IsRed(shot.pixel(420, 170))) << std::hex << shot.pixel(420, 170);
    EXPECT_TRUE(IsBlue(shot.pixel(480, 170))) << std::hex << shot.pixel(480, 170);

    // The record: user id, the JPEG's size, 1, a spare byte, then the JPEG of the
    // selection at the selection frame's size.
    ASSERT_EQ(connection.sent.size(), 1u);
    const RecordingConnection::Message& photo = connection.sent[0];
    EXPECT_EQ(photo.main, 25);
    EXPECT_EQ(photo.sub, 8);
    ASSERT_GT(photo.data.size(), 8u);
    EXPECT_EQ(LittleEndian::GetU32(photo.data.data()), 10001u);
    const std::size_t jpegSize = LittleEndian::GetU16(photo.data.data() + 4);
    EXPECT_EQ(jpegSize + 8, photo.data.size());
    EXPECT_EQ(photo.data[6], 1);
    QImage jpeg;
    ASSERT_TRUE(jpeg.loadFromData(photo.data.data() + 8, static_cast<int>(jpegSize), "JPG"));
    EXPECT_EQ(jpeg.size(), QSize(100, 100));
    EXPECT_TRUE(IsRed(jpeg.pixel(20, 60))) << std::hex << jpeg.pixel(20, 60);
    EXPECT_TRUE(IsBlue(jpeg.pixel(80, 60))) << std::hex << jpeg.pixel(80, 60);

    // The face window's pixels on the clipboard, as a picture of its size.
    Run("UIShowCustomFace:PrintWindow(GetWindow('FacePanel'))");
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(200, 150));
    EXPECT_TRUE(IsRed(copied.pixel(30, 100))) << std::hex << copied.pixel(30, 100);

    // Closing forgets the face; nothing more is sent.
    GetUIShowCustomFace().Reset();
    Run("UIShowCustomFace:SaveSelectedPhoto()");
    EXPECT_EQ(connection.sent.size(), 1u);
    EXPECT_FALSE(GetUIShowCustomFace().GetTexture());
}

}  // namespace
