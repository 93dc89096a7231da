// The common ground of the room's dialogs: a skinned dialog with typed access to its
// controls and the room's notices. Notices are boxes that do not wait (titled "提示信息",
// closing themselves after 3 seconds); the dialog goes on at once.
#pragma once

#include <functional>
#include <string>

#include "platform/kavrel/Kavrel.h"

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
