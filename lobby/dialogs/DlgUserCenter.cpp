/*
 * Builds the user-centre dialog from a template of tab, settlement list, buttons and labelled
 * fields, lays the controls out in pixels in OnInitDialog, and switches them per page in ShowPage,
 * which also sets m_cbPage so OnOK can route to the nickname, binding or password check. The
 * password and question checks validate the edits locally, send a record with MD5 text of the
 * passwords, and register the wait in the account-change list. EnableAskButtons reads that list to
 * keep the asking buttons off until OnAccountChangeAnswer or OnDisconnected turns them back on.
 * OnSocketRead gathers verification-image chunks in m_verify and loads them into m_Image at
 * kSubImageEnd, and OnPaint draws that image on the binding page.
 */
#include "lobby/dialogs/DlgUserCenter.h"

#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/LobbyMessages.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/MessageBox.h"
#include "sharedsvc/ChatFilter.h"

#include <QPainter>

#include <cstdio>
#include <cstring>
#include <vector>

using Kavrel::ControlKind;

namespace {

// Pixel sizes that OnInitDialog gives the buttons, edits and picture button, in place of the
// smaller sizes in the template.
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 24;
constexpr int kEditWidth = 160;
constexpr int kEditHeight = 24;
constexpr int kFaceSize = 44;
// Where the verification image is drawn on the binding page, in dialog pixels.
constexpr int kImageLeft = 156;
constexpr int kImageTop = 138;

using C = CDlgUserCenter;

// The edits of the pages with their labels and places.
struct Field {
    int id;
    ControlKind kind;
    const char* label;
    int x, y;
};
// Each entry yields two template items in MakeTemplate: a label at id + kLabelOffset, then the
// control. OnInitDialog places the label 80 pixels left of x and 3 pixels below y, so kNickName's
// edit lands at (115,147) and its label at (35,150). Fields of different pages share overlapping
// places, because ShowPage shows only one page's fields at a time.
const Field kFields[] = {
    {C::kNickName, ControlKind::Edit, "昵称：", 115, 147},
    {C::kSignature, ControlKind::Edit, "签名：", 115, 177},
    {C::kCombo, ControlKind::ComboBox, "性别：", 115, 208},
    {C::kCode, ControlKind::Edit, "验证码：", 156, 183},
    {C::kCurrentPassword, ControlKind::PasswordEdit, "当前密码：", 110, 96},
    {C::kNewPassword, ControlKind::PasswordEdit, "新密码：", 110, 126},
    {C::kConfirmPassword, ControlKind::PasswordEdit, "确认密码：", 110, 156},
    {C::kLogonPassword, ControlKind::PasswordEdit, "登入密码：", 110, 246},
    {C::kQuestion, ControlKind::Edit, "密保问题：", 110, 276},
    {C::kAnswer, ControlKind::Edit, "密保答案：", 110, 306},
};

// The items start at zero positions; OnInitDialog and ShowPage give them their real places. The
// tab and the list are created through CreateControl of their own classes, which DDX_Control's
// binding of m_tab relies on.
Kavrel::DlgTemplate MakeTemplate()
{
    Kavrel::DlgTemplate dialog{302, 237, "用户中心", Kavrel::kDlgCaption, {}};
    dialog.items = {
        {C::kTab, ControlKind::TabCtrl, 2, 0, 298, 20, "", &Kavrel::CreateControl<CFixedImageTabCtrl>},
        {C::kSettleList, ControlKind::ListCtrl, 6, 22, 290, 170, "", &Kavrel::CreateControl<CSettleListCtrl>},
        {C::kRefresh, ControlKind::Button, 0, 0, 47, 16, "刷新"},
        {C::kSettleAll, ControlKind::Button, 0, 0, 47, 16, "全部结算"},
        {C::kPicture, ControlKind::Button, 0, 0, 32, 32, ""},
        {C::kNewImage, ControlKind::Button, 0, 0, 47, 16, "换一张"},
        {C::kSetQuestion, ControlKind::Button, 0, 0, 47, 16, "设置密保"},
        {IDOK, ControlKind::DefButton, 0, 0, 47, 16, "绑定本机"},
        {IDCANCEL, ControlKind::Button, 0, 0, 47, 16, "解除绑定"},
    };
    for (const Field& field : kFields) {
        // The label's id is the control's id plus kLabelOffset. ShowPage and OnInitDialog use that
        // rule to show, hide and place a field and its label together.
        dialog.items.push_back({field.id + C::kLabelOffset, ControlKind::Static, 0, 0, 50, 12, field.label});
        dialog.items.push_back({field.id, field.kind, 0, 0, 100, 16, ""});
    }
    return dialog;
}

}  // namespace

CDlgUserCenter::CDlgUserCenter(win32::IClock& clock, QWidget* parent)
    : CSettlementDialog(MakeTemplate(), clock, parent), m_DlgSelectFace(this)
{
    // Commands are bound before the window exists; kClose is routed to OnCancel.
    OnCommand(kClose, [this] { OnCancel(); });
    OnCommand(kNewImage, [this] { OnNewImage(); });
    OnCommand(kPicture, [this] { OnPicture(); });
    OnCommand(kRefresh, [this] { RefreshSettlement(); });
    OnCommand(kSetQuestion, [this] { OnSetQuestion(); });
}

// The account-change entries carry this dialog as their asker, so it removes itself from the list
// before it is destroyed.
CDlgUserCenter::~CDlgUserCenter() { GetAccountChanges().Forget(this); }

bool CDlgUserCenter::OnInitDialog()
{
    CSettlementDialog::OnInitDialog();
    const int w = width();
    const int h = height();
    // The layout uses the dialog's real size after the base init. The settlement list takes all
    // but 110 pixels of the height, so a 400-pixel-tall dialog gives it 290.
    PlaceItem(kTab, 4, 31, w - 8, 31);
    PlaceItem(kSettleList, 10, 64, w - 20, h - 110);
    for (const Field& field : kFields) {
        // Only the verification-code edit is 120 pixels wide; every other field is kEditWidth
        // wide.
        PlaceItem(field.id, field.x, field.y, field.id == kCode ? 120 : kEditWidth, kEditHeight);
        // The label is a 76-pixel box that ends 4 pixels before its edit (x - 80 + 76 = x - 4),
        // and it is right-aligned so its text sits next to the edit.
        PlaceItem(field.id + kLabelOffset, field.x - 80, field.y + 3, 76, 20);
        if (QWidget* label = GetDlgItem(field.id + kLabelOffset))
            static_cast<QLabel*>(label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int id : std::initializer_list<int>{kRefresh, kSettleAll, kNewImage, kSetQuestion, IDOK, IDCANCEL})
        PlaceItem(id, 0, 0, kButtonWidth, kButtonHeight);
    // kNewImage is placed once here because only the binding page shows it. OK, cancel and
    // kSetQuestion are placed per page in ShowPage.
    MoveItem(kNewImage, w - 130, 155);
    PlaceItem(kPicture, 190, 290, kFaceSize, kFaceSize);
    static_cast<Kavrel::CSkinButton*>(GetDlgItem(kPicture))->SetButtonImage(LobbyDialogPicture("FaceButton.png").c_str());
    GetDlgItem(kPicture)->setToolTip(Kavrel::FromGbk("更换头像"));
    auto* combo = static_cast<Kavrel::CSkinComboBox*>(GetDlgItem(kCombo));
    for (const char* item : {"保密", "男", "女"})
        combo->AddString(item);
    combo->SetCurSel(0);
    const char* tabs[] = {"昵称", "绑定", "密码"};
    for (int i = 0; i < 3; ++i)
        m_tab->InsertItem(i, tabs[i]);
    for (int i = 0; i < 4; ++i)
        m_tab->LoadTabImage(i, LobbyDialogPicture("FixedTab.png").c_str());
    // The tab index equals the page number, because the tabs are inserted in the order
    // kPageNickName, kPageBinding, kPagePassword.
    m_tab->onSelChange = [this] { ShowPage(m_tab->GetCurSel()); };
    ShowPage(kPageNickName);
    return true;
}

void CDlgUserCenter::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CSettlementDialog::DoDataExchange(pDX);
    Kavrel::DDX_Control(pDX, kTab, m_tab);
}

void CDlgUserCenter::Attach(ILobbyConnection* connection)
{
    m_wFaceID = GetSelfUserRecord().wFaceID;
    // A custom face moves the picture button to (300,270). Any other face uses (190,290), the
    // place OnInitDialog also gives it.
    if (m_wFaceID == SelfUserRecord::kCustomFace)
        MoveItem(kPicture, 300, 270);
    else
        MoveItem(kPicture, 190, 290);
    AttachConnection(connection);
    EnableItem(kNewImage, true);
    // The tab is reset together with the page, so the two stay in step each time the dialog is
    // attached again.
    m_tab->SetCurSel(0);
    ShowPage(kPageNickName);
    Invalidate();
}

void CDlgUserCenter::ShowPage(int page)
{
    // Pages outside 0..2 are ignored, so m_cbPage stays in that range; OnOK's default branch
    // relies on this to mean the password page.
    if (page < kPageNickName || page > kPagePassword)
        return;
    m_cbPage = static_cast<std::uint8_t>(page);
    auto show = [this](int id, bool visible) {
        ShowItem(id, visible);
        ShowItem(id + kLabelOffset, visible);
    };
    for (int id : {kNickName, kSignature, kCombo})
        show(id, page == kPageNickName);
    show(kCode, page == kPageBinding);
    for (int id : {kCurrentPassword, kNewPassword, kConfirmPassword, kLogonPassword, kQuestion, kAnswer})
        show(id, page == kPagePassword);
    ShowItem(kSetQuestion, page == kPagePassword);
    ShowItem(kNewImage, page == kPageBinding);
    ShowItem(kPicture, page == kPageNickName);
    ShowItem(IDCANCEL, page == kPageNickName);
    // The base dialog's settlement controls stay hidden on all three pages.
    ShowItem(kSettleList, false);
    ShowItem(kRefresh, false);
    ShowItem(kSettleAll, false);
    ShowItem(IDOK, true);
    // This must run after m_cbPage changes, because OK is gated only while the password page is
    // shown.
    EnableAskButtons();
    if (page == kPageNickName) {
        SetItemText(kNickName, GetSelfUserRecord().szNickName);
        SetItemText(IDOK, "确  定");
        SetItemText(IDCANCEL, "取  消");
        MoveItem(IDOK, 156, 340);
        MoveItem(IDCANCEL, 251, 340);
    } else if (page == kPageBinding) {
        SetItemText(kCode, "");
        FocusItem(kCode);
        SetItemText(IDOK, "绑定本机");
        MoveItem(IDOK, 206, 325);
    } else {
        // OK and kSetQuestion are placed from the new-password edit's width; with the 160-pixel
        // kEditWidth they land at x = 290.
        const int c = ItemRect(kNewPassword).width();
        SetItemText(IDOK, "修改密码");
        MoveItem(IDOK, c + 130, 160);
        MoveItem(kSetQuestion, c + 130, 310);
    }
    Invalidate();
}

void CDlgUserCenter::ShowMessage(const std::string& gbkText, unsigned seconds)
{
    ShowErrorString(gbkText.c_str(), "提示信息", Kavrel::MB_ICONINFORMATION, true, static_cast<int>(seconds));
}

void CDlgUserCenter::Refuse(const char* text, int edit)
{
    ShowMessage(text, 5);
    FocusItem(edit);
}

void CDlgUserCenter::OnOK()
{
    switch (m_cbPage) {
    case kPageNickName:
        return OnNickName();
    case kPageBinding:
        return OnBinding();
    default:
        return OnChangePassword();
    }
}

void CDlgUserCenter::OnNickName()
{
    const std::string nickName = ItemText(kNickName);
    if (nickName.empty()) {
        ShowMessage("昵称不能为空，请重新输入。", 10);
        SetItemText(kNickName, "");
        FocusItem(kNickName);
        return;
    }
    // FilterChatString takes a writable, NUL-terminated char buffer, so the nickname is copied
    // into one; banned receives the offending text for the message.
    std::vector<char> filtered(nickName.begin(), nickName.end());
    filtered.push_back('\0');
    std::string banned;
    if (FilterChatString(filtered.data(), banned)) {
        char text[512];
        std::snprintf(text, sizeof text, "你输入的昵称中包含非法字符[%s]，请重新输入呢称！", banned.c_str());
        return Refuse(text, kNickName);
    }
    // The page sends nothing: what a new nickname and signature are to send is not known.
}

void CDlgUserCenter::OnBinding()
{
    // Codes shorter than five characters are refused.
    if (ItemText(kCode).size() < 5) {
        ShowMessage("验证码位数不对，请重新输入。", 10);
        return;
    }
    SetItemText(kCode, "");
    FocusItem(kCode);
}

void CDlgUserCenter::OnChangePassword()
{
    const std::string current = ItemText(kCurrentPassword);
    const std::string fresh = ItemText(kNewPassword);
    const std::string confirm = ItemText(kConfirmPassword);
    // The checks run in order and stop at the first failure. For example, current "abcdef", new
    // "abc123" and confirm "abc124" pass the first three checks and fail the last, which also
    // empties both new-password edits.
    if (current.empty())
        return Refuse("请输入你当前的登入密码！", kCurrentPassword);
    if (current.size() < 6)
        return Refuse("密码错误，请输入正确的当前密码！", kCurrentPassword);
    if (fresh.size() < 6)
        return Refuse("请输入至少6位的新密码！", kNewPassword);
    if (confirm.size() < 6 || confirm != fresh) {
        SetItemText(kNewPassword, "");
        SetItemText(kConfirmPassword, "");
        return Refuse("新密码与确认密码不一致，请重新输入新密码！", kNewPassword);
    }
    // The edits are emptied before sending. If the change is refused, OnAccountChangeAnswer puts
    // the cursor back in the emptied current-password edit.
    for (int id : {kCurrentPassword, kNewPassword, kConfirmPassword})
        SetItemText(id, "");
    const std::uint32_t userId = GetSelfUserRecord().dwUserID;
    const std::string digest = Md5Text(fresh);
    // The record holds the user id as U32, then the MD5 text of the current password and of the
    // new one, each written with length 42. If Send fails, nothing is registered and the buttons
    // stay on.
    if (!Send(kSubChangePassword, CRecordWriter().U32(userId).Text(Md5Text(current), 42).Text(digest, 42).Data()))
        return;
    // The entry carries both the digest and the plain new password, so the lobby service can keep
    // what changed once the answer arrives.
    GetAccountChanges().Sent({AccountChange::LogonPassword, userId, digest, {}, {}, std::nullopt, this, fresh});
    EnableAskButtons();
}

void CDlgUserCenter::OnSetQuestion()
{
    const std::string password = ItemText(kLogonPassword);
    const std::string question = ItemText(kQuestion);
    const std::string answer = ItemText(kAnswer);
    if (password.empty())
        return Refuse("请输入你当前的登入密码！", kLogonPassword);
    if (password.size() < 6)
        return Refuse("密码错误，请输入正确的登入密码！", kLogonPassword);
    if (question.empty())
        return Refuse("请输入你的密码保护问题！", kQuestion);
    if (answer.empty())
        return Refuse("请输入你的密码保护问题答案！", kAnswer);
    for (int id : {kLogonPassword, kQuestion, kAnswer})
        SetItemText(id, "");
    const std::uint32_t userId = GetSelfUserRecord().dwUserID;
    // Unlike the password, the question and answer are sent as typed, not hashed, followed by two
    // zero bytes.
    if (!Send(kSubSetQuestion, CRecordWriter()
                                   .U32(userId)
                                   .Text(Md5Text(password), 42)
                                   .Text(question, 42)
                                   .Text(answer, 42)
                                   .Zeros(2)
                                   .Data()))
        return;
    GetAccountChanges().Sent({AccountChange::Protection, userId, {}, question, answer, std::nullopt, this, {}});
    EnableAskButtons();
}

void CDlgUserCenter::EnableAskButtons()
{
    const CAccountChanges& changes = GetAccountChanges();
    // OK is disabled only on the password page, where it is the password-change button; on the
    // other pages it stays on whatever waits.
    EnableItem(IDOK, m_cbPage != kPagePassword || !changes.Waits(this, AccountChange::LogonPassword));
    // kSetQuestion is gated on every page, even while ShowPage has it hidden.
    EnableItem(kSetQuestion, !changes.Waits(this, AccountChange::Protection));
}

// Also while the dialog is closed: what it tells goes to the lobby's box.
void CDlgUserCenter::OnAccountChangeAnswer(AccountChange kind, bool accepted)
{
    EnableAskButtons();
    if (kind == AccountChange::LogonPassword) {
        ShowMessage(accepted ? "密码修改成功！" : "密码修改失败，请确认旧密码是否正确！", 5);
        // Refused: the keyboard waits in the current password's edit (emptied when the change
        // was sent) for the right one, when the dialog shows.
        if (!accepted && isVisible())
            FocusItem(kCurrentPassword);
    }
    else if (kind == AccountChange::Protection)
        ShowMessage(accepted ? "您的密码保护资料修改成功！" : "您的密码保护资料修改失败，请稍后再生重试！", 5);
}

void CDlgUserCenter::OnNewImage()
{
    // Without a connection a click does nothing. Otherwise m_verify is reset so no chunks of an
    // earlier image mix in, and the button stays off until kSubImageEnd loads an image or
    // OnDisconnected turns it back on.
    if (!IsConnected())
        return;
    m_verify.Reset();
    EnableItem(kNewImage, false);
    Send(kSubRequestImage, CRecordWriter().U32(GetSelfUserRecord().dwGameID).U32(0).Data());
}

void CDlgUserCenter::OnPicture()
{
    // The connection is handed over again on each open. The face dialog's window is created on the
    // first open and reused afterwards.
    m_DlgSelectFace.SetConnection(GetConnection());
    if (!m_DlgSelectFace.IsWindow())
        m_DlgSelectFace.Create();
    m_DlgSelectFace.ShowWindow(Kavrel::SW_SHOW);
}

// Nothing asked for can answer any more: the buttons that wait for an answer work again.
void CDlgUserCenter::OnDisconnected()
{
    for (int id : std::initializer_list<int>{IDOK, kSetQuestion, kNewImage})
        EnableItem(id, true);
}

bool CDlgUserCenter::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // Returns false for other main commands and for unknown subcommands.
    if (command.wMainCmdID != kMainCommand)
        return false;
    switch (command.wSubCmdID) {
    case kSubImageChunk:
        return m_verify.AddChunk(data, size);
    case kSubImageEnd:
        // If loading fails, the old image stays and the button stays off; the message still counts
        // as handled.
        if (m_verify.LoadInto(m_Image)) {
            Invalidate();
            EnableItem(kNewImage, true);
        }
        return true;
    // Subcommands 5, 7 and 9 get only a size check: 5 needs at least 8 bytes, 9 exactly 8, and 7
    // any size.
    case 5:
        return size >= 8;
    case 7:
        return true;
    case 9:
        return size == 8;
    case kSubRecords:
    case kSubResult:
        return OnSettlementReply(command.wSubCmdID, data, size);
    case kSubPasswordResult:
    case kSubQuestionResult:
        // Read by the lobby service, which has the asker of the change tell the answer.
        return size == 4;
    default:
        return false;
    }
}

void CDlgUserCenter::OnPaint(QPainter& painter)
{
    CSettlementDialog::OnPaint(painter);
    // The fixed dialog-pixel place is turned into client coordinates by subtracting the client
    // rectangle's origin; an origin of (3,25) draws the image at (153,113).
    if (m_cbPage == kPageBinding)
        m_Image.DrawImage(painter, kImageLeft - ClientRect().left(), kImageTop - ClientRect().top());
}
