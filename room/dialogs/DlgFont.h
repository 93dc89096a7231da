// The font of a private chat's input, chosen in a skinned dialog of the room's own: the face,
// the size in points and the effects (bold, italic, underline, strike-out), with a sample.
#pragma once

#include <QFont>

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
    };

    CDlgFont(const QFont& initial, QWidget* parent = nullptr);
    QFont ChosenFont() const;
    // Runs after OK with the font chosen.
    std::function<void(const QFont&)> onOk;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }

private:
    void ShowSample();
    QFont m_initial;
};
