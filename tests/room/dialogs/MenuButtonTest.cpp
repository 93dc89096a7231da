// The drop-down menu button: body clicks, the strip's menu, a drag out.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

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
        button.showMenu = [this](Kavrel::CSkinMenu& menu, QPoint) {
            shownWhileTracking = button.IsMenuShown();
            items.clear();
            for (QAction* action : menu.actions())
                items.push_back(Kavrel::ToGbk(action->text()));
        };
    }
    void Mouse(QEvent::Type type, int x, int y)
    {
        const QPointF at(x, y);
        QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &event);
    }

    // The user chooses an item of the menu shown (0: none) and the menu closes.
    void Choose(unsigned id)
    {
        Kavrel::CSkinMenu* menu = button.DropMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->data().toUInt() == id)
                action->trigger();
        emit menu->aboutToHide();
        Pump();
    }

    CMenuButton button{1130};
    std::vector<unsigned> commands;
    std::vector<std::string> items;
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
    Mouse(QEvent::MouseButtonPress, 90, 10);
    EXPECT_TRUE(shownWhileTracking);
    EXPECT_TRUE(button.IsMenuShown()) << "the menu does not wait: it is open after the press";
    EXPECT_EQ(items, (std::vector<std::string>{"加入游戏", "查找座位"}));
    Mouse(QEvent::MouseButtonRelease, 90, 10);
    EXPECT_TRUE(commands.empty()) << "the release is no click";
    Choose(1120);
    EXPECT_EQ(commands, (std::vector<unsigned>{1120}));
    EXPECT_FALSE(button.IsMenuShown());

    button.SetHideFindSeat(true);
    Mouse(QEvent::MouseButtonPress, 84, 10);
    EXPECT_EQ(items, (std::vector<std::string>{"加入游戏"}));
    Choose(0);
    EXPECT_EQ(commands.size(), 1u) << "nothing chosen, nothing sent";

    // A press on the strip while the menu is open only closes it; the next opens it again.
    Mouse(QEvent::MouseButtonPress, 90, 10);
    ASSERT_TRUE(button.IsMenuShown());
    items.clear();
    emit button.DropMenu()->aboutToHide();  // the press closes the popup first
    Mouse(QEvent::MouseButtonPress, 90, 10);
    EXPECT_TRUE(items.empty()) << "not opened again by the same press";
    Pump();
    EXPECT_FALSE(button.IsMenuShown());
    Mouse(QEvent::MouseButtonPress, 90, 10);
    EXPECT_EQ(items.size(), 1u);
    Choose(0);
    EXPECT_EQ(commands.size(), 1u);
    Look(button, "room-menu-button");
}

// A widget that has the keyboard and notes the keys it gets.
class KeyedSurface final : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// The button lies over a screen that keeps the keyboard (the frame's): a click on its body,
// its strip's menu closed without a choice or with one, none of them takes the keyboard
// from the screen, so Escape and typing still reach it after the button has gone. Keys the
// button gets itself (the pointer resting on it where the window under the pointer has
// them) go to the screen: Escape is the screen's, and a space quick-starts nothing.
TEST_F(MenuButtonTest, TheKeyboardStaysWithTheScreenBelow)
{
    QWidget screen;
    screen.setGeometry(0, 0, 300, 100);
    auto* surface = new KeyedSurface(&screen);
    surface->setGeometry(0, 40, 300, 60);
    surface->setFocusPolicy(Qt::StrongFocus);
    auto* dropDown = new CMenuButton(1130, &screen);
    dropDown->setGeometry(0, 0, 100, 28);
    dropDown->setFocusPolicy(Qt::NoFocus);
    dropDown->showMenu = [](Kavrel::CSkinMenu&, QPoint) {};
    screen.show();
    surface->setFocus();
    ASSERT_EQ(screen.focusWidget(), surface);
    const auto press = [&](QEvent::Type type, int x) {
        const QPointF at(x, 10);
        QMouseEvent event(type, at, dropDown->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dropDown, &event);
    };
    for (const unsigned chosen : {0u, 1119u}) {
        press(QEvent::MouseButtonPress, 90);
        ASSERT_TRUE(dropDown->IsMenuShown());
        EXPECT_EQ(screen.focusWidget(), surface) << "the drop-down takes no keyboard";
        for (QAction* action : dropDown->DropMenu()->actions())
            if (action->data().toUInt() == chosen)
                action->trigger();
        emit dropDown->DropMenu()->aboutToHide();
        Pump();
        EXPECT_EQ(screen.focusWidget(), surface) << chosen;
    }
    press(QEvent::MouseButtonPress, 20);
    press(QEvent::MouseButtonRelease, 20);
    EXPECT_EQ(screen.focusWidget(), surface);
    std::vector<unsigned> commands;
    dropDown->onCommand = [&](unsigned id) { commands.push_back(id); };
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return, Qt::Key_A}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(dropDown, &down);
        QApplication::sendEvent(dropDown, &up);
    }
    EXPECT_EQ(surface->keys, (std::vector<int>{Qt::Key_Escape, Qt::Key_Space, Qt::Key_Return, Qt::Key_A}));
    EXPECT_TRUE(commands.empty()) << "no key is the button's";
    delete dropDown;
    EXPECT_EQ(screen.focusWidget(), surface) << "the screen keeps it once the button has gone";
}

// The owner may delete the button while its menu is open (the room closes): nothing of the
// button runs afterwards.
// The button's own menu: each operation answers as the menu does; adding, removing and
// enabling note their answers in "menu changed", checking does not.
TEST_F(MenuButtonTest, TheItemOperationsAnswerAndNoteAChange)
{
    using Menu = Kavrel::CSkinMenu;
    EXPECT_EQ(button.MenuChanged(), 0u);
    EXPECT_EQ(button.CheckMenuItem(7, Menu::MF_CHECKED), Menu::kNoItem) << "no such item";
    EXPECT_EQ(button.MenuChanged(), 0u) << "checking notes nothing";
    EXPECT_TRUE(button.AddMenuItem(7, "第一", Menu::MF_STRING));
    EXPECT_TRUE(button.AddMenuItem(8, "第二", Menu::MF_GRAYED));
    EXPECT_EQ(button.MenuChanged(), 1u);
    ASSERT_EQ(button.OwnMenu().GetMenuItemCount(), 2);
    EXPECT_FALSE(button.OwnMenu().actions()[1]->isEnabled());

    struct Step {
        const char* what;
        unsigned (CMenuButton::*operation)(unsigned, unsigned);
        unsigned id, flags, answer;
        bool enabled7, checked7;
    };
    const Step steps[] = {
        {"grey 7", &CMenuButton::EnableMenuItem, 7, Menu::MF_GRAYED, 0, false, false},
        {"grey 7 again", &CMenuButton::EnableMenuItem, 7, Menu::MF_GRAYED, Menu::MF_GRAYED, false, false},
        {"enable 7", &CMenuButton::EnableMenuItem, 7, 0, Menu::MF_GRAYED, true, false},
        {"tick 7", &CMenuButton::CheckMenuItem, 7, Menu::MF_CHECKED, 0, true, true},
        {"tick 7 again", &CMenuButton::CheckMenuItem, 7, Menu::MF_CHECKED, Menu::MF_CHECKED, true, true},
        {"untick the first by place", &CMenuButton::CheckMenuItem, 0, Menu::MF_BYPOSITION, Menu::MF_CHECKED, true, false},
        {"enable no item", &CMenuButton::EnableMenuItem, 99, 0, Menu::kNoItem, true, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ((button.*step.operation)(step.id, step.flags), step.answer) << step.what;
        QAction* seven = button.OwnMenu().actions()[0];
        EXPECT_EQ(seven->isEnabled(), step.enabled7) << step.what;
        EXPECT_EQ(seven->isChecked(), step.checked7) << step.what;
    }
    EXPECT_EQ(button.MenuChanged(), 1u | Menu::MF_GRAYED | Menu::kNoItem) << "the OR of every answer noted";

    EXPECT_FALSE(button.RemoveMenuItem(99, 0));
    EXPECT_TRUE(button.RemoveMenuItem(7, 0));
    EXPECT_TRUE(button.RemoveMenuItem(0, Menu::MF_BYPOSITION)) << "8, now first";
    EXPECT_EQ(button.OwnMenu().GetMenuItemCount(), 0);
    // The drop-down is built apart: its two items stay.
    Mouse(QEvent::MouseButtonPress, 95, 10);
    EXPECT_EQ(items, (std::vector<std::string>{"加入游戏", "查找座位"}));
}

TEST_F(RoomDialogTest, AButtonDeletedWhileItsMenuIsOpenLeavesNothingBehind)
{
    auto* button = new CMenuButton(1130);
    button->setGeometry(0, 0, 100, 28);
    button->show();
    std::vector<unsigned> commands;
    button->onCommand = [&commands](unsigned id) { commands.push_back(id); };
    QPointer<Kavrel::CSkinMenu> menu;
    button->showMenu = [&menu](Kavrel::CSkinMenu& shown, QPoint) { menu = &shown; };
    const QPointF strip(90, 10);
    QMouseEvent press(QEvent::MouseButtonPress, strip, button->mapToGlobal(strip), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    ASSERT_NE(menu, nullptr);
    delete button;
    EXPECT_EQ(menu, nullptr) << "the menu goes with its button";
    Pump();
    EXPECT_TRUE(commands.empty());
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
