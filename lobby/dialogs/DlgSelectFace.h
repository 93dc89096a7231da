// The avatar picture dialog: the user picks a local JPEG or BMP picture; it is shown in the
// picture area at its own size (cut to the area) with a square of at most 100 by 100
// pixels in its middle marked as the part to use, drawn beside as the 100 by 100 face of
// the games and the 32 by 32 face of the tables. A second tab pages through the system's
// pictures. Owned by the user-centre dialog, which shows it from its picture button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QImage>

#include "lobby/LobbyConnection.h"
#include "lobby/dialogs/ImageTabCtrl.h"
#include "platform/kavrel/SkinDialog.h"

class CDlgSelectFace : public Kavrel::CSkinDialogEx {
public:
    enum : int {
        kLocalPhoto = 1171,
        kPreviousPage = 1174,
        kNextPage = 1175,
        kTab = 1176,
        kClose = 1177,
        kGameFaceLabel = 1180,
        kTableFaceLabel = 1181,
        kPictureArea = 1182,
    };
    static constexpr int kMaxSelection = 100;

    explicit CDlgSelectFace(QWidget* parent = nullptr);

    // The lobby connection (kept for the face's upload; nothing here sends yet).
    void SetConnection(ILobbyConnection* connection) { m_pConnection = connection; }
    // Hides the dialog and forgets the chosen system pictures.
    void Hide();

    // The picture's file as the user chooses it (a path on disk, UTF-8); empty when
    // cancelled. The default asks with the open-file dialog.
    std::function<std::string()> chooseFile;

    int GetPage() const { return static_cast<int>(m_dwPage); }
    std::uint32_t SystemPageIndex() const { return m_dwPageIndex; }
    const QImage& Picture() const { return m_Picture; }
    // The marked square in dialog pixels.
    const QRect& Selection() const { return m_rcSelection; }
    CImageTabCtrl* TabCtrl() const { return m_tab; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    void OnPaint(QPainter& painter) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnLocalPhoto();
    void ShowPage(int page);
    void OnPreviousPage();
    void PlaceItem(int id, int x, int y, int width, int height);
    // 1182's rectangle in dialog pixels.
    QRect PictureArea() const;
    void InvalidatePreview();

    std::uint32_t m_dwPage = 0;
    std::uint32_t m_dwPageIndex = 0;
    std::int16_t m_wSelectIndex[2] = {-1, -1};
    QImage m_Picture;
    QRect m_rcSelection;
    QPoint m_ptLastUp;
    bool m_bDragging = false;
    ILobbyConnection* m_pConnection = nullptr;
    CImageTabCtrl* m_tab = nullptr;
};
