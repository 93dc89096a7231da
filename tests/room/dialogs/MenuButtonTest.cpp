// The drop-down menu button: body clicks, the strip's menu, a drag out.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/MenuButton.h"
#include "tests/room/dialogs/RoomDialogsFixture.h"

namespace {

using roomdialogtest::RoomDialogTest;

class MenuButtonTest : public RoomDialogTest {
protected:
    void SetUp() override
    {
        RoomDialogTest::SetUp();
        button.setGeometry(0, 0, 100, 28);
        button.SetWindowText("快速加入");
        button.show();
        button.onCommand = [this](unsigned id) { commands.push_back(id); };
        button.trackMenu = [this](Kavrel::CSkinMenu& menu, QPoint) {
            shownWhileTracking = button.IsMenuShown();
            items.clear();
            for (QAction* action : menu.actions())
                items.push_back(Kavrel::ToGbk(action->text()));
            return choice;
        };
    }
    void Mouse(QEvent::Type type, int x, int y)
    {
        const QPointF at(x, y);
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }

    CMenuButton button{1130};
    std::vector<unsigned> commands;
    std::vector<std::string> items;
    unsigned choice = 0;
    bool shownWhileTracking = false;
};

TEST_F(MenuButtonTest, ABodyClickSendsTheButtonsCommandUnlessDraggedOut)
{
    Mouse(QEvent::MouseButtonPress, 20, 10);
    EXPECT_TRUE(button.IsPressed());
    Mouse(QEvent::MouseButtonRelease, 20, 10);
    EXPECT_EQ(commands, (std::vector<unsigned>{1130}));

    Mouse(QEvent::MouseButtonPress, 20, 10);
    Mouse(QEvent::MouseMove, 150, 10);
    EXPECT_FALSE(button.IsPressed());
    Mouse(QEvent::MouseButtonRelease, 20, 10);
    EXPECT_EQ(commands.size(), 1u) << "a drag out cancels";
    EXPECT_TRUE(items.empty()) << "the body never drops the menu";

    button.OnQuickSeatMessage();
    EXPECT_EQ(commands.back(), 1119u);
}

TEST_F(MenuButtonTest, TheStripDropsTheMenu)
{
    choice = 1120;
    Mouse(QEvent::MouseButtonPress, 90, 10);
    EXPECT_TRUE(shownWhileTracking);
    EXPECT_FALSE(button.IsMenuShown());
    EXPECT_EQ(items, (std::vector<std::string>{"加入游戏", "查找座位"}));
    Mouse(QEvent::MouseButtonRelease, 90, 10);
    EXPECT_EQ(commands, (std::vector<unsigned>{1120})) << "the release is no click";

    button.SetHideFindSeat(true);
    choice = 0;
    Mouse(QEvent::MouseButtonPress, 84, 10);
    EXPECT_EQ(items, (std::vector<std::string>{"加入游戏"}));
    EXPECT_EQ(commands.size(), 1u) << "nothing chosen, nothing sent";

    // A press on the strip while the menu is open only closes it; the next opens it again.
    button.trackMenu = [this](Kavrel::CSkinMenu&, QPoint) {
        Mouse(QEvent::MouseButtonPress, 90, 10);  // arrives while tracking
        EXPECT_FALSE(button.IsMenuShown());
        return 0u;
    };
    Mouse(QEvent::MouseButtonPress, 90, 10);
    EXPECT_EQ(commands.size(), 1u);
    Look(button, "room-menu-button");
}

TEST(MenuButton, TheArrowIsFourRowsUnderItsTip)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        CMenuButton::DrawDropArrow(painter, 5, 6);
    }
    std::vector<std::string> rows;
    for (int y = 2; y <= 6; ++y) {
        std::string row;
        for (int x = 0; x < 12; ++x)
            row += image.pixelColor(x, y) == Qt::black ? '#' : '.';
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"............", "..#######...", "...#####....", "....###.....",
                                              ".....#......"}));
}

}  // namespace
