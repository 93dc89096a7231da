/*
 * Lets the user pick a local photo and preview it. OnLocalPhoto reads the chosen file and places a
 * selection square centred on it, and OnPaint draws the picture centred in the picture area and
 * scales the selected square into the 100×100 game face and 32×32 table face frames. Page 0 shows
 * the photo controls and page 1 the paging buttons, and ShowPage stores the page that painting and
 * mouse handling check. chooseFile can be replaced, so a file can be chosen without the Qt file
 * dialog.
 */
#include "lobby/dialogs/DlgSelectFace.h"

#include "lobby/dialogs/LobbyDialog.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"

#include <QFileDialog>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using Kavrel::ControlKind;

namespace {

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 24;
// The faces drawn from the marked square, in dialog pixels.
const QRect kGameFace(40, 122, 100, 100);
const QRect kTableFace(74, 274, 32, 32);

const Kavrel::DlgTemplate kTemplate{
    314,
    253,
    "选择头像",
    Kavrel::kDlgCaption,
    {
        {CDlgSelectFace::kTab, ControlKind::TabCtrl, 2, 0, 173, 20, "", &Kavrel::CreateControl<CImageTabCtrl>},
        {CDlgSelectFace::kLocalPhoto, ControlKind::Button, 26, 28, 67, 16, "本地照片"},
        {CDlgSelectFace::kPictureArea, ControlKind::Static, 119, 28, 180, 174, ""},
        {CDlgSelectFace::kGameFaceLabel, ControlKind::Static, 0, 0, 90, 12, "游戏中形象(100*100)"},
        {CDlgSelectFace::kTableFaceLabel, ControlKind::Static, 0, 0, 80, 12, "桌上形象(32*32)"},
        {CDlgSelectFace::kPreviousPage, ControlKind::Button, 0, 0, 47, 16, "上一页"},
        {CDlgSelectFace::kNextPage, ControlKind::Button, 0, 0, 47, 16, "下一页"},
        {IDOK, ControlKind::DefButton, 0, 0, 47, 16, "确  定"},
        {IDCANCEL, ControlKind::Button, 0, 0, 47, 16, "取  消"},
    },
};

}  // namespace

CDlgSelectFace::CDlgSelectFace(QWidget* parent) : CSkinDialogEx(kTemplate, parent)
{
    // The Qt file dialog returns an empty string when the user cancels, and OnLocalPhoto treats
    // that as no choice.
    chooseFile = [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString(),
            Kavrel::FromGbk("JPEG Images(*.jpg);;Bitmap Files(*.bmp);;所有文件(*.*)"));
        return file.toStdString();
    };
    OnCommand(kClose, [this] { OnCancel(); });
    OnCommand(kLocalPhoto, [this] { OnLocalPhoto(); });
    OnCommand(kPreviousPage, [this] { OnPreviousPage(); });
    OnCommand(kNextPage, [] {});
    // Mouse tracking delivers move events with no button held, so the cursor can change over the
    // selection.
    setMouseTracking(true);
}

bool CDlgSelectFace::OnInitDialog()
{
    CSkinDialogEx::OnInitDialog();
    const int w = width();
    const int h = height();
    PlaceItem(kTab, 4, 28, 260, 31);
    for (int id : std::initializer_list<int>{kPreviousPage, kNextPage, IDOK, IDCANCEL})
        if (QWidget* item = GetDlgItem(id))
            item->resize(kButtonWidth, kButtonHeight);
    // OK and Cancel are right-aligned using Cancel's width c. In a 600-wide dialog with c = 70, OK
    // sits at x 440 and Cancel at x 520, 10 pixels apart and 10 pixels from the edge.
    const int c = GetDlgItem(IDCANCEL)->width();
    GetDlgItem(kPreviousPage)->move(40, h - 50);
    GetDlgItem(kNextPage)->move(120, h - 50);
    GetDlgItem(IDOK)->move(w - 20 - 2 * c, h - 50);
    GetDlgItem(IDCANCEL)->move(w - 10 - c, h - 50);
    GetDlgItem(kGameFaceLabel)->move(40, 230);
    GetDlgItem(kTableFaceLabel)->move(50, 312);
    m_tab->InsertItem(0, "本地照片");
    m_tab->InsertItem(1, "系统头像");
    for (int i = 0; i < 2; ++i)
        m_tab->LoadTabImage(i, LobbyDialogPicture("ImageTab.png").c_str());
    m_tab->onSelChange = [this] { ShowPage(m_tab->GetCurSel()); };
    ShowPage(0);
    return false;
}

void CDlgSelectFace::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CSkinDialogEx::DoDataExchange(pDX);
    Kavrel::DDX_Control(pDX, kTab, m_tab);
}

void CDlgSelectFace::PlaceItem(int id, int x, int y, int w, int h)
{
    if (QWidget* item = GetDlgItem(id))
        item->setGeometry(x, y, w, h);
}

void CDlgSelectFace::Hide()
{
    // Hiding forgets both selection indexes, so the next showing starts with none selected.
    m_wSelectIndex[0] = m_wSelectIndex[1] = -1;
    ShowWindow(Kavrel::SW_HIDE);
}

QRect CDlgSelectFace::PictureArea() const
{
    const QWidget* area = GetDlgItem(kPictureArea);
    return area != nullptr ? area->geometry() : QRect();
}

void CDlgSelectFace::InvalidatePreview() { update(); }

void CDlgSelectFace::OnLocalPhoto()
{
    const std::string chosen = chooseFile ? chooseFile() : std::string();
    if (chosen.empty())
        return;
    QImageReader reader(QString::fromStdString(chosen));
    m_Picture = reader.read();
    const QRect area = PictureArea();
    const int iw = m_Picture.width(), ih = m_Picture.height();
    // The shown part is the picture clipped to the area, and the selection is at most
    // kMaxSelection on each side and centred in that part. With the area at left 200 and 300 wide
    // and a 120-wide picture (kMaxSelection at least 120), dw and sw are both 120 and left is 200
    // + 90 + 0 = 290.
    const int dw = std::min(iw, area.width()), dh = std::min(ih, area.height());
    const int sw = std::min(iw, kMaxSelection), sh = std::min(ih, kMaxSelection);
    const int left = area.left() + (area.width() - dw) / 2 + (dw - sw) / 2;
    const int top = area.top() + (area.height() - dh) / 2 + (dh - sh) / 2;
    m_rcSelection = QRect(left, top, sw, sh);
    if (iw == 0) {
        Kavrel::ShowMessageBox("无效的头像文件，请选择有效的文件!", Kavrel::MB_ICONINFORMATION, 10, this, "提示信息");
        return;
    }
    InvalidatePreview();
}

void CDlgSelectFace::ShowPage(int page)
{
    if (page != 0 && page != 1)
        return;
    m_dwPage = static_cast<std::uint32_t>(page);
    for (int id : {kLocalPhoto, kGameFaceLabel, kTableFaceLabel})
        GetDlgItem(id)->setVisible(page == 0);
    for (int id : {kPreviousPage, kNextPage})
        GetDlgItem(id)->setVisible(page == 1);
    InvalidatePreview();
}

void CDlgSelectFace::OnPreviousPage()
{
    // The index stops at 0.
    if (m_dwPageIndex >= 1) {
        --m_dwPageIndex;
        InvalidatePreview();
    }
}

void CDlgSelectFace::OnPaint(QPainter& painter)
{
    painter.translate(-ClientRect().topLeft());  // dialog pixels from here on
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    const QRect area = PictureArea();
    painter.setPen(Kavrel::ToQColor(skin.m_crControlBorder));
    painter.setBrush(Kavrel::ToQColor(skin.m_crControlBack));
    // The -1 shift puts the border just outside the area's top and left edges.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
    if (m_dwPage != 0)
        return;
    for (const QRect& face : {kGameFace, kTableFace})
        painter.drawRect(face.adjusted(-1, -1, 0, 0));
    if (m_Picture.isNull())
        return;
    // The picture at its own size, its middle in the middle of the area.
    const int dw = std::min(m_Picture.width(), area.width()), dh = std::min(m_Picture.height(), area.height());
    const QRect shown(area.left() + (area.width() - dw) / 2, area.top() + (area.height() - dh) / 2, dw, dh);
    // from is where the shown crop starts inside the picture: a 400×300 picture in a 180×174 area
    // gives dw 180, dh 174 and from (110, 63).
    const QPoint from((m_Picture.width() - dw) / 2, (m_Picture.height() - dh) / 2);
    painter.drawImage(shown.topLeft(), m_Picture, QRect(from, shown.size()));
    // The selection is mapped from dialog pixels into picture pixels. With the area at (200, 50),
    // that picture and a selection at (240, 80), the source starts at (150, 93).
    const QRect source(m_rcSelection.topLeft() - shown.topLeft() + from, m_rcSelection.size());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Both faces scale the same source square, with smoothing, to their own frame sizes.
    painter.drawImage(kGameFace, m_Picture, source);
    painter.drawImage(kTableFace, m_Picture, source);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Kavrel::ToQColor(skin.m_crHighlight), 1, Qt::DashLine));
    // The rectangle is shrunk by one so that the one-pixel dashed line falls inside the selection.
    painter.drawRect(m_rcSelection.adjusted(0, 0, -1, -1));
}

void CDlgSelectFace::mouseMoveEvent(QMouseEvent* event)
{
    // The move cursor shows only on page 0 while the pointer is over the selection, whose
    // rectangle is in the same widget pixels as the event position.
    setCursor(m_dwPage == 0 && m_rcSelection.contains(event->position().toPoint()) ? Qt::SizeAllCursor
                                                                                    : Qt::ArrowCursor);
    CSkinDialogEx::mouseMoveEvent(event);
}

void CDlgSelectFace::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dwPage == 0) {
        m_ptLastUp = event->position().toPoint();
        m_bDragging = false;
        QRect area = PictureArea();
        // The repaint covers the picture area widened to the left as far as x 40, where the game
        // face frame starts.
        area.setLeft(40);
        update(area);
        releaseMouse();
    }
    CSkinDialogEx::mouseReleaseEvent(event);
}
