/*
 * Builds the verification-code dialog on CLobbyDialog for main command 24. OnConnected and the
 * new-image button reset m_verify and request an image, and OnSocketRead gathers its chunks; at
 * kSubImageEnd it loads them into m_Image for OnPaint and turns the button back on. OnOK only
 * checks the typed code's length.
 */
#include "lobby/dialogs/DlgVerifyCode.h"

#include <QPainter>

using Kavrel::ControlKind;

namespace {

const Kavrel::DlgTemplate kTemplate{
    279,
    200,
    "验证码",
    Kavrel::kDlgCaption,
    {
        {CDlgVerifyCode::kCodeLabel, ControlKind::Static, 56, 143, 40, 12, "验证码："},
        {CDlgVerifyCode::kCode, ControlKind::PasswordEdit, 0, 0, 80, 16, ""},
        {CDlgVerifyCode::kNewImage, ControlKind::Button, 0, 0, 47, 16, "换一张"},
        {IDOK, ControlKind::DefButton, 0, 0, 47, 16, "确  定"},
        {IDCANCEL, ControlKind::Button, 0, 0, 47, 16, "取  消"},
    },
};

// Where the image is drawn, in dialog pixels.
constexpr int kImageLeft = 155;
constexpr int kImageTop = 160;

}  // namespace

CDlgVerifyCode::CDlgVerifyCode(win32::IClock& clock, QWidget* parent)
    : CLobbyDialog(kTemplate, kMainCommand, clock, parent)
{
    // kClose is routed to OnCancel.
    OnCommand(kClose, [this] { OnCancel(); });
    OnCommand(kNewImage, [this] { OnNewImage(); });
}

bool CDlgVerifyCode::OnInitDialog()
{
    CLobbyDialog::OnInitDialog();
    PlaceItem(IDOK, 145, 287, 70, 24);
    PlaceItem(IDCANCEL, 240, 287, 70, 24);
    PlaceItem(kNewImage, 331, 181, 70, 24);
    PlaceItem(kCode, 155, 242, 120, 24);
    return true;
}

void CDlgVerifyCode::Attach(ILobbyConnection* connection)
{
    AttachConnection(connection);
    SetItemText(kCode, "");
    FocusItem(kCode);
    EnableItem(kNewImage, true);
    Invalidate();
}

void CDlgVerifyCode::OnConnected()
{
    // Each connection starts a fresh image, and any chunks already buffered are dropped first.
    m_verify.Reset();
    Send(kSubRequestImage);
}

// Nothing asked for can answer any more: the user may ask again once it is back.
void CDlgVerifyCode::OnDisconnected() { EnableItem(kNewImage, true); }

void CDlgVerifyCode::OnNewImage()
{
    // Clicks while disconnected do nothing. Otherwise the button stays off until the image end
    // arrives or OnDisconnected turns it back on.
    if (!IsConnected())
        return;
    m_verify.Reset();
    EnableItem(kNewImage, false);
    Send(kSubRequestImage);
}

void CDlgVerifyCode::OnOK()
{
    if (!IsConnected())
        return;
    // A code shorter than five characters is refused and the edit is emptied; a longer code leaves
    // the dialog as it is.
    if (ItemText(kCode).size() < 5) {
        ShowMessage("验证码位数不对，请重新输入。", 10);
        SetItemText(kCode, "");
        FocusItem(kCode);
    }
}

bool CDlgVerifyCode::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // Every message, of any main command or subcommand, is reported as handled.
    if (command.wMainCmdID != kMainCommand)
        return true;
    switch (command.wSubCmdID) {
    case kSubImageChunk:
        return m_verify.AddChunk(data, size);
    case kSubImageEnd:
        if (m_verify.LoadInto(m_Image)) {
            Invalidate();
            EnableItem(kNewImage, true);
        }
        return true;
    default:
        return true;
    }
}

void CDlgVerifyCode::OnPaint(QPainter& painter)
{
    // The dialog-pixel place minus the client rectangle's origin gives client coordinates.
    m_Image.DrawImage(painter, kImageLeft - ClientRect().left(), kImageTop - ClientRect().top());
}
