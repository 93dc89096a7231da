/*
 * Keeps the program-wide record of skin dialogs set aside. SetDialogsAside(true) hides every
 * visible CSkinDialogEx other than message boxes and dialogs in a modal loop.
 * SetDialogsAside(false) shows and raises those still alive, then gives the keyboard back to the
 * window that had it. While dialogs are aside, HoldAside records a dialog about to appear instead
 * of letting it show, and drops one that hides. QPointer entries turn null when their dialog is
 * destroyed, so dead entries are skipped or dropped.
 */
#include "platform/kavrel/DialogsAside.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinDialog.h"

namespace Kavrel {

namespace {

struct Aside {
    // Set only while SetDialogsAside runs, so HoldAside ignores that function's own hide and show
    // calls.
    bool on = false;
    bool moving = false;
    std::vector<QPointer<CSkinDialogEx>> held;
    QPointer<QWidget> active;  // the window that had the keyboard
};

Aside& State()
{
    static Aside aside;
    return aside;
}

bool StepsAside(const CSkinDialogEx& dialog)
{
    // Message boxes and dialogs in a modal loop always stay in view.
    return dynamic_cast<const CDlgMessageBox*>(&dialog) == nullptr && !dialog.IsInModalLoop();
}

bool Holds(const QWidget& dialog)
{
    const auto& held = State().held;
    return std::any_of(held.begin(), held.end(), [&dialog](const QPointer<CSkinDialogEx>& entry) {
        return entry.data() == &dialog;
    });
}

}  // namespace

void SetDialogsAside(bool aside)
{
    Aside& state = State();
    if (aside == state.on)
        return;
    state.on = aside;
    state.moving = true;
    if (aside) {
        state.active = QApplication::activeWindow();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<CSkinDialogEx*>(window);
            if (dialog != nullptr && dialog->isVisible() && StepsAside(*dialog)) {
                state.held.emplace_back(dialog);
                dialog->hide();
            }
        }
    } else {
        // The list is taken out before showing, so held is empty whatever the show calls trigger.
        const std::vector<QPointer<CSkinDialogEx>> held = std::move(state.held);
        state.held.clear();
        // Shown again, a window keeps its place in the stack (under the frame raised for
        // the box): each is raised too.
        for (const QPointer<CSkinDialogEx>& dialog : held)
            if (dialog != nullptr && dialog->IsWindow()) {
                dialog->show();
                dialog->raise();
            }
        // The window is reactivated only if it still exists and is visible.
        if (state.active != nullptr && state.active->isVisible())
            state.active->activateWindow();
        state.active = nullptr;
    }
    state.moving = false;
}

bool DialogsAside() { return State().on; }

bool IsHeldAside(const QWidget& dialog) { return Holds(dialog); }

bool MovingDialogsAside() { return State().moving; }

bool HoldAside(CSkinDialogEx& dialog, bool visible)
{
    Aside& state = State();
    // Visibility changes made by SetDialogsAside itself are ignored.
    if (state.moving)
        return false;
    if (!visible) {
        state.held.erase(std::remove_if(state.held.begin(), state.held.end(),
                                        [&dialog](const QPointer<CSkinDialogEx>& entry) {
                                            return entry == nullptr || entry.data() == &dialog;
                                        }),
                         state.held.end());
        return false;
    }
    // A dialog that is already visible, or one that stays in view, is not held.
    if (!state.on || dialog.isVisible() || !StepsAside(dialog))
        return false;
    // No duplicates: a dialog shown twice while aside is held once.
    if (!Holds(dialog))
        state.held.emplace_back(&dialog);
    return true;
}

}  // namespace Kavrel
