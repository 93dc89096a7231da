// The avatar picture dialog: a chosen picture is fitted into the picture area with its
// marked square; a file that is no picture is refused; the tabs switch the pages.
#include "lobby/dialogs/DlgSelectFace.h"

#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QPainter>

namespace {

using namespace dialogtest;

// Each test gets a created avatar dialog and a temporary folder for the pictures it writes.
class SelectFaceDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dialog.Create()); }
    // Writes a picture of the size and format and lets the dialog's open-file dialog choose it.
    std::string Picture(int width, int height, const char* format)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x8F, 0xB8, 0xE0));
        painter.setBrush(QColor(0xE0, 0xA0, 0x60));
        painter.drawEllipse(picture.rect().adjusted(width / 4, height / 6, -width / 4, -height / 6));
        painter.end();
        const std::string path = folder / (std::to_string(width) + "x" + std::to_string(height) + "." + format);
        EXPECT_TRUE(picture.save(QString::fromStdString(path), format));
        return path;
    }
    void Choose(const std::string& path)
    {
        // Replaces the open-file dialog: the click on kLocalPhoto gets this path as the user's
        // choice.
        dialog.chooseFile = [path] { return path; };
        dialog.SendCommand(CDlgSelectFace::kLocalPhoto);
    }
    QRect Area() const { return dialog.GetDlgItem(CDlgSelectFace::kPictureArea)->geometry(); }

    DialogEnvironment env;
    testsupport::TempFolder folder;
    // Declared last, so the dialog is destroyed before the folder and the environment it uses.
    CDlgSelectFace dialog;
};

TEST_F(SelectFaceDialogTest, ThePictureGetsASquareOfAtMostAHundredPixelsInItsMiddle)
{
    const QRect area = Area();
    Choose(Picture(60, 40, "bmp"));
    EXPECT_EQ(dialog.Picture().size(), QSize(60, 40));
    // A 60×40 picture is smaller than the square's 100, so the selection is the whole picture,
    // centred in the area.
    EXPECT_EQ(dialog.Selection(), QRect(area.left() + (area.width() - 60) / 2, area.top() + (area.height() - 40) / 2, 60, 40));

    Choose(Picture(300, 300, "jpg"));
    EXPECT_EQ(dialog.Selection().size(), QSize(100, 100));
    // A 300×300 picture gets a 100×100 square centred on the area with its width and height
    // rounded down to even: an area 201 wide is centred as 200.
    EXPECT_EQ(dialog.Selection().center(), QRect(area.topLeft(), QSize(area.width() & ~1, area.height() & ~1)).center());
    EXPECT_TRUE(env.TakeBoxes().empty());
    dialog.ShowWindow(Kavrel::SW_SHOW);
    DialogEnvironment::Shot(dialog, "selectface");

    // A cancelled choice changes nothing.
    dialog.chooseFile = [] { return std::string(); };
    dialog.SendCommand(CDlgSelectFace::kLocalPhoto);
    EXPECT_EQ(dialog.Picture().size(), QSize(300, 300));
}

TEST_F(SelectFaceDialogTest, AFileThatIsNoPictureIsRefused)
{
    // Text saved as a jpg and a file that does not exist both get the same message, and no picture
    // is kept.
    Choose(folder.Write("face.jpg", "not a picture at all"));
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"无效的头像文件，请选择有效的文件!"});
    EXPECT_TRUE(dialog.Picture().isNull());
    Choose(folder / "missing.bmp");
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"无效的头像文件，请选择有效的文件!"});
}

TEST_F(SelectFaceDialogTest, TabsSwitchPagesAndThePreviousPageStopsAtTheFirst)
{
    auto visible = [&](int id) { return !dialog.GetDlgItem(id)->isHidden(); };
    EXPECT_EQ(dialog.GetPage(), 0);
    EXPECT_TRUE(visible(CDlgSelectFace::kLocalPhoto));
    EXPECT_FALSE(visible(CDlgSelectFace::kPreviousPage));
    dialog.TabCtrl()->setCurrentIndex(1);
    EXPECT_EQ(dialog.GetPage(), 1);
    EXPECT_FALSE(visible(CDlgSelectFace::kLocalPhoto));
    EXPECT_FALSE(visible(CDlgSelectFace::kGameFaceLabel));
    EXPECT_TRUE(visible(CDlgSelectFace::kPreviousPage));
    EXPECT_TRUE(visible(CDlgSelectFace::kNextPage));
    // On the first system page, previous and next both leave the index at 0.
    dialog.SendCommand(CDlgSelectFace::kPreviousPage);
    EXPECT_EQ(dialog.SystemPageIndex(), 0u);
    dialog.SendCommand(CDlgSelectFace::kNextPage);
    EXPECT_EQ(dialog.SystemPageIndex(), 0u);

    const int w = dialog.width(), h = dialog.height();
    const int c = dialog.GetDlgItem(IDCANCEL)->width();
    // OK and cancel are each cancel's width, 10 apart, with cancel 10 from the right edge, all 50
    // above the bottom.
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(w - 20 - 2 * c, h - 50));
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->pos(), QPoint(w - 10 - c, h - 50));
    EXPECT_EQ(dialog.GetDlgItem(CDlgSelectFace::kPreviousPage)->pos(), QPoint(40, h - 50));
    EXPECT_EQ(dialog.TabCtrl()->geometry(), QRect(4, 28, 260, 31));

    dialog.ShowWindow(Kavrel::SW_SHOW);
    // Hide takes the shown dialog off the screen.
    dialog.Hide();
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
