// The font of a private chat's input, chosen in a skinned dialog of the room's own: the face,
// the size in points, the effects (bold, italic, underline, strike-out) and the colour of
// the text, with a sample.
#pragma once

#include <QFont>

#include <cstdint>
#include <functional>

#include "room/dialogs/RoomDialog.h"

class CDlgFont : public CRoomDialog {
public:
    enum : int {
        kFaceLabel = 1401,
        kFace = 1402,
        kSizeLabel = 1403,
        kSize = 1404,
        kBold = 1405,
        kItalic = 1406,
        kUnderline = 1407,
        kStrikeOut = 1408,
        kSample = 1409,
        kColourLabel = 1410,
        kColour = 1411,
    };

    // `colour`: the text colour in use (COLORREF, 0x00BBGGRR).
    CDlgFont(const QFont& initial, std::uint32_t colour, QWidget* parent = nullptr);
    QFont ChosenFont() const;
    std::uint32_t ChosenColour() const;
    // Runs after OK with the font and colour chosen.
    std::function<void(const QFont&, std::uint32_t colour)> onOk;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }

private:
    void ShowSample();
    QFont m_initial;
    std::uint32_t m_initialColour;
};
