// A push button with a drop-down part: a click on its body runs the button's own command; a
// click on the 16-pixel strip at its right edge drops a menu with "加入游戏" (1119) and,
// unless switched off, "查找座位" (1120). Dragging out of the button after pressing cancels
// the click. Commands go to the owner through `onCommand`.
//
// The menu does not wait: it pops up and the button goes on, so that nothing runs inside a
// loop of the menu's own (the owner may even delete the button while the menu is open).
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kavrel/SkinControls.h"
#include "room/dialogs/RoomDialog.h"

class CMenuButton : public Kavrel::CSkinButton {
public:
    static constexpr int kStripWidth = 16;
    static constexpr unsigned kJoinGame = 1119;
    static constexpr unsigned kFindSeat = 1120;
    static constexpr unsigned kMsgQuickSeat = 0xBD11;

    CMenuButton(int controlId, QWidget* parent = nullptr);

    // The owner's command handler: the button's id on a click, a menu item's id.
    std::function<void(unsigned id)> onCommand;
    // Pops the drop-down menu up at a screen point without waiting (tests replace it); the
    // chosen item is the menu's triggered action, its closing ends the shown state.
    std::function<void(Kavrel::CSkinMenu& menu, QPoint screen)> showMenu;

    void SetHideFindSeat(bool hide) { m_bHideFindSeat = hide; }
    // The button's own menu, apart from the drop-down: adding, removing and enabling an item
    // return the menu's answer and note it in "menu changed"; checking only returns it.
    bool AddMenuItem(unsigned id, const char* gbkText, unsigned flags);
    bool RemoveMenuItem(unsigned id, unsigned flags);
    unsigned EnableMenuItem(unsigned id, unsigned flags);
    unsigned CheckMenuItem(unsigned id, unsigned flags);
    const Kavrel::CSkinMenu& OwnMenu() const { return m_ownMenu; }
    // The OR of what adding, removing and enabling answered so far.
    std::uint32_t MenuChanged() const { return m_dwMenuChanged; }
    void SetMenuColors(std::uint32_t left, std::uint32_t selected);
    // The drop-down menu's items.
    void BuildDropMenu(Kavrel::CSkinMenu& menu) const;
    // The owner's message 0xBD11: the quick seat, as "加入游戏".
    void OnQuickSeatMessage();
    // A downward arrow with its tip at (x, y): rows of 1, 3, 5 and 7 pixels going up.
    static void DrawDropArrow(QPainter& painter, int x, int y);

    bool IsPressed() const { return m_bPressed; }
    bool IsMenuShown() const { return m_bMenuShown; }
    // The drop-down menu while it is shown, or the last one (null before the first).
    Kavrel::CSkinMenu* DropMenu() const { return m_menu.get(); }
    int ControlId() const { return m_id; }

protected:
    // Keys never stay with the button (it takes no keyboard): those that reach it (X without
    // a window manager sends them to the window under the pointer) go to the widget that has
    // the keyboard in the button's window, the screen below it.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool InStrip(const QPoint& point) const { return point.x() >= width() - kStripWidth; }
    void Command(unsigned id);
    void DropMenu(QPoint screen);

    int m_id;
    bool m_bPressed = false;
    bool m_bMenuShown = false;
    bool m_bHideFindSeat = false;
    std::uint32_t m_dwMenuChanged = 0;
    Kavrel::CSkinMenu m_ownMenu;
    std::uint32_t m_crMenuLeft = kRoomMenuLeft;
    std::uint32_t m_crMenuSelected = kRoomMenuSelected;
    std::unique_ptr<Kavrel::CSkinMenu> m_menu;
};
