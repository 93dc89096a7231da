// The common ground of the room's dialogs: a skinned dialog with typed access to its
// controls and the room's notices. Notices are boxes that do not wait (titled "提示信息",
// closing themselves after 3 seconds); the dialog goes on at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QRect>
#include <QString>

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

// How an input's limit counts: bytes of program text (letters one, Chinese characters two)
// or characters.
enum class InputLimit { Bytes, Characters };
// Tells the user near an input that it takes no more than `limit`.
void ShowInputLimit(QWidget& input, int limit, InputLimit unit = InputLimit::Bytes);

// Typed text as program text, or none when it holds a character program text cannot hold:
// `refusal` then gets the notice that tells the user which one. Such a text is never sent
// or used with "?" in its place.
std::optional<std::string> TypedProgramText(const QString& typed, std::string& refusal);

class CRoomDialog : public Kavrel::CSkinDialogEx {
public:
    // `traceName` names the dialog in the log ("UI: dialog NAME shown"); with
    // TARNWICK_UI_TRACE=1 the places of its controls follow, in screen pixels ("UI: place
    // NAME.ID l t r b"), for the end-to-end tests.
    CRoomDialog(Kavrel::DlgTemplate dialogTemplate, const char* traceName, QWidget* parent = nullptr);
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
    const char* TraceName() const { return m_traceName; }

protected:
    // Tells the user something; the box goes with the dialog.
    void ShowNotice(const char* gbkText);
    // Makes the rich edit of `id` an input: typed and pasted text (plain) is taken, at most
    // `limit` (0: no limit), the limit shown when met.
    void MakeInput(int id, int limit, InputLimit unit = InputLimit::Bytes);
    // Limits the one-line edit of `id` to `limitBytes` bytes, the limit shown when met.
    void LimitInput(int id, int limitBytes);
    // The text of an input (a rich edit or a one-line edit) as program text, or none (after
    // a notice) when it holds a character program text cannot hold (TypedProgramText).
    std::optional<std::string> SendableText(int id);
    // The places of the controls the end-to-end tests click: id and rectangle in screen
    // pixels (the template's visible controls by default).
    virtual std::vector<std::pair<int, QRect>> TracedPlaces() const;
    // Writes them to the log when places are traced (the dialog shows, or changed its page).
    void TracePlaces() const;
    // The rectangle of a widget in screen pixels.
    static QRect ScreenRect(const QWidget& widget);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const char* m_traceName;
    unsigned m_notice = 0;
};

// Whether the places of controls are written to the log (TARNWICK_UI_TRACE=1).
bool TracingPlaces();
