// The animated preview of one emoticon: plays the chosen emoticon's GIF at (15, 15) in a
// small framed window and pauses the others. The pictures are the program's emoticon files
// "Res/Chatemotion/N.gif". Nothing in the lobby opens it.
#pragma once

#include <QDialog>

#include "sharedsvc/PelmoraApi.h"

class QMovie;

class PELMORA_API CGifViewDlg : public QDialog {
public:
    // The parent is not used: the preview is a window of its own.
    explicit CGifViewDlg(QWidget* parent = nullptr);
    ~CGifViewDlg() override;

    // Loads the 70 animations (a missing one stays empty), shows emoticon 0 and the window.
    bool OnInitDialog();
    // Plays the emoticon at `position` (0 .. 69) and pauses every other one.
    void ShowExpression(int position);
    // The animation playing now, or null.
    QMovie* CurrentAnimation() const;

protected:
    void OnPaint();
    void paintEvent(QPaintEvent* event) override;

private:
    QMovie* m_pImage[70] = {};
    int m_nCurrent = -1;
};
