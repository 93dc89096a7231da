// The common ground of the room's dialogs: a skinned dialog with typed access to its
// controls and the room's notices. Notices are boxes that do not wait (titled "提示信息",
// closing themselves after 3 seconds); the dialog goes on at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kavrel/Kavrel.h"

class QMenu;

// The room's menu colours (COLORREF): the band at the left and the selected item's fill
// and border; a selected item's text is white, a greyed one's the skin's disabled text.
constexpr std::uint32_t kRoomMenuLeft = 0xF0E6DC;
constexpr std::uint32_t kRoomMenuSelected = 0xCA7D3D;
void StyleRoomMenu(QMenu& menu, std::uint32_t left = kRoomMenuLeft, std::uint32_t selected = kRoomMenuSelected);

// Shows a room notice ("提示信息", closing itself after `seconds`) without waiting; the box's
// id. `onClosed` runs when it has gone.
unsigned ShowRoomNotice(const char* gbkText, unsigned seconds, QWidget* parent, std::function<void()> onClosed,
                        const std::string& key = {});

class CRoomDialog : public Kavrel::CSkinDialogEx {
public:
    using CSkinDialogEx::CSkinDialogEx;
    ~CRoomDialog() override;

    // The control of `id` as its class, or null.
    template <typename Control>
    Control* Item(int id) const
    {
        return dynamic_cast<Control*>(GetDlgItem(id));
    }
    bool IsChecked(int id) const;
    void SetCheck(int id, bool checked);
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    void FocusItem(int id);
    // Places a control in pixels of the client area.
    void PlaceItem(int id, int x, int y, int width, int height);

    // Shows a window that exists and brings it to the front.
    void ShowAndRaise();

protected:
    // Tells the user something; the box goes with the dialog.
    void ShowNotice(const char* gbkText);
    // Dragging the dialog by its body.
    void mousePressEvent(QMouseEvent* event) override;

private:
    unsigned m_notice = 0;
};
