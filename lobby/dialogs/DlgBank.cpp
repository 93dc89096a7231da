/*
 * Builds the four-page bank dialog from a table of rows, checks what the user typed on the current
 * page and sends one record per operation on main command 23. The tab control and the
 * change-password button both go through ShowPage, which stores the page that OnOK later
 * dispatches on. Deposit, withdraw and gift take their limits from the signed-in user's record,
 * and the server's figures reply writes back into that record and repaints. A password change is
 * sent first, then registered with the account-change list so that its answer comes back through
 * OnAccountChangeAnswer.
 */
#include "lobby/dialogs/DlgBank.h"

#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/LobbyMessages.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"

#include <QPainter>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

using Kavrel::ControlKind;

namespace {

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 24;

// The edits of each page, top to bottom, with their labels.
struct PageRow {
    int edit;
    const char* label;
};
// Indexed by page number: row 0 is the deposit page, 1 withdraw, 2 gift and 3 password, and
// ShowPage also shows row 3 for page 4. Each edit's label id is its edit id plus kLabelOffset.
const std::vector<PageRow> kPageRows[] = {
    {{CDlgBank::kDeposit, "存入数量："}},
    {{CDlgBank::kWithdraw, "取出数量："}, {CDlgBank::kWithdrawPassword, "银行密码："}},
    {{CDlgBank::kPeerGameID, "对方ID："},
     {CDlgBank::kPeerNickName, "对方昵称："},
     {CDlgBank::kGiftAmount, "赠送数量："},
     {CDlgBank::kGiftPassword, "银行密码："}},
    {{CDlgBank::kOldPassword, "旧密码："}, {CDlgBank::kNewPassword, "新密码："}, {CDlgBank::kConfirmPassword, "确认密码："}},
};

// Positions in the template are zeros or placeholders, because OnInitDialog and ShowPage place
// every item later. The label and edit pairs are appended from kPageRows, so adding a row there
// creates both controls.
Kavrel::DlgTemplate MakeTemplate()
{
    Kavrel::DlgTemplate dialog{330, 234, "银行", Kavrel::kDlgCaption, {}};
    dialog.items = {
        {CDlgBank::kTab, ControlKind::TabCtrl, 2, 0, 326, 20, "", &Kavrel::CreateControl<CFixedImageTabCtrl>},
        {CDlgBank::kChangePassword, ControlKind::Button, 0, 0, 47, 16, "修改密码"},
        {IDOK, ControlKind::DefButton, 0, 0, 47, 16, "确  定"},
        {IDCANCEL, ControlKind::Button, 0, 0, 47, 16, "取  消"},
    };
    for (const auto& rows : kPageRows)
        for (const PageRow& row : rows) {
            const bool password = row.edit == CDlgBank::kWithdrawPassword || row.edit == CDlgBank::kGiftPassword ||
                                  (row.edit >= CDlgBank::kOldPassword && row.edit <= CDlgBank::kConfirmPassword);
            dialog.items.push_back({row.edit + CDlgBank::kLabelOffset, ControlKind::Static, 0, 0, 60, 12, row.label});
            dialog.items.push_back(
                {row.edit, password ? ControlKind::PasswordEdit : ControlKind::Edit, 0, 0, 140, 15, ""});
        }
    return dialog;
}

}  // namespace

CDlgBank::CDlgBank(win32::IClock& clock, QWidget* parent) : CLobbyDialog(MakeTemplate(), kMainCommand, clock, parent)
{
    OnCommand(kClose, [this] { OnCancel(); });
    // This button is shown only on the withdraw page, and it moves both the tab and the page to
    // the password page so the two stay in step.
    OnCommand(kChangePassword, [this] {
        m_tab->SetCurSel(kPagePassword);
        ShowPage(kPagePassword);
    });
}

// Unregisters this dialog so that answers to password changes still waiting no longer come to it
// once it is gone.
CDlgBank::~CDlgBank() { GetAccountChanges().Forget(this); }

bool CDlgBank::OnInitDialog()
{
    CLobbyDialog::OnInitDialog();
    PlaceItem(kTab, 4, 31, width() - 8, 31);
    const char* tabs[] = {"存款", "取款", "赠送", "修改密码"};
    for (int i = 0; i < 4; ++i) {
        m_tab->InsertItem(i, tabs[i]);
        m_tab->LoadTabImage(i, LobbyDialogPicture("FixedTab.png").c_str());
    }
    m_tab->onSelChange = [this] { ShowPage(m_tab->GetCurSel()); };
    for (const auto& rows : kPageRows) {
        // Each page restarts at y 110 and steps 40 per row, so the gift page's four edits sit at
        // 110, 150, 190 and 230. Labels sit 3 lower to line up with the taller edits.
        int y = 110;
        for (const PageRow& row : rows) {
            PlaceItem(row.edit + kLabelOffset, 100, y + 3, 90, 20);
            PlaceItem(row.edit, 190, y, 200, 24);
            y += 40;
        }
    }
    PlaceItem(kChangePassword, 400, 150, kButtonWidth, kButtonHeight);
    PlaceItem(IDOK, 0, 0, kButtonWidth, kButtonHeight);
    PlaceItem(IDCANCEL, 0, 0, kButtonWidth, kButtonHeight);
    ShowPage(kPageDeposit);
    return true;
}

void CDlgBank::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CLobbyDialog::DoDataExchange(pDX);
    Kavrel::DDX_Control(pDX, kTab, m_tab);
}

void CDlgBank::Attach(ILobbyConnection* connection)
{
    AttachConnection(connection);
    // Ids 1137 to 1146 run contiguously over every edit of every page, both bank password edits
    // included.
    for (int id = kDeposit; id <= kGiftPassword; ++id)
        SetItemText(id, "");
    m_tab->SetCurSel(0);
    ShowPage(kPageDeposit);
    Invalidate();
}

void CDlgBank::ShowPage(int page)
{
    if (page < kPageDeposit || page > kPageLast)
        return;
    m_cbPage = static_cast<std::uint8_t>(page);
    // Page 4 has no rows of its own and reuses the password rows through this clamp.
    const int shown = std::min(page, static_cast<int>(kPagePassword));
    for (int rows = 0; rows < 4; ++rows)
        for (const PageRow& row : kPageRows[rows]) {
            ShowItem(row.edit, rows == shown);
            ShowItem(row.edit + kLabelOffset, rows == shown);
            if (rows == shown)
                SetItemText(row.edit, "");
        }
    ShowItem(kChangePassword, page == kPageWithdraw);
    // The gift page has one row more than the other pages, so its buttons sit lower.
    const int y = page == kPageGift ? 335 : 273;
    MoveItem(IDOK, 155, y);
    MoveItem(IDCANCEL, 250, y);
    Invalidate();
}

void CDlgBank::OnOK()
{
    if (!IsConnected())
        return;
    if (GetSelfUserRecord().IsGuest())
        return ShowMessage(kGuestHasNoBankText, 10);
    switch (m_cbPage) {
    case kPageDeposit:
        return Deposit();
    case kPageWithdraw:
        return Withdraw();
    case kPageGift:
        return Gift();
    case kPagePassword:
        return ChangePassword();
    default:
        return;
    }
}

void CDlgBank::OnCancel()
{
    GetAccountChanges().Forget(this);
    CLobbyDialog::OnCancel();
}

void CDlgBank::Refuse(const char* text, int edit)
{
    ShowMessage(text, 10);
    SetItemText(edit, "");
    FocusItem(edit);
}

void CDlgBank::Deposit()
{
    const SelfUserRecord& self = GetSelfUserRecord();
    std::int64_t amount = 0;
    if (ItemText(kDeposit).empty())
        return Refuse("存款金额不能为零，请重新输入。", kDeposit);
    if (!ParseAmount(ItemText(kDeposit), kLeastAmount, amount))
        return Refuse("每次存入数量最少是1000！", kDeposit);
    if (amount > self.lGold)
        return Refuse("对不起您当前输入金额超出您现有金额，请重新输入！", kDeposit);
    // The record holds the amount (8 bytes), the user's own game id (4) and 4 zero bytes. The edit
    // is not emptied here, and the new figures come back as sub-command 6.
    Send(kSubDeposit, CRecordWriter().I64(amount).U32(self.dwGameID).Zeros(4).Data());
}

void CDlgBank::Withdraw()
{
    const SelfUserRecord& self = GetSelfUserRecord();
    std::int64_t amount = 0;
    if (!ParseAmount(ItemText(kWithdraw), 1, amount))
        return Refuse("存款金额不能为零，请重新输入。", kWithdraw);
    const std::string password = ItemText(kWithdrawPassword);
    if (password.empty())
        return Refuse("银行密码不能为空，请重新输入。", kWithdrawPassword);
    if (amount > self.lBankGold)
        return Refuse("当前银行存款小于本次取款数量，请重新输入取款数量。", kWithdraw);
    // The record holds the amount, the user's own game id, the MD5 text of the password in a
    // 42-byte field and 2 zero bytes, so the typed password itself is not written.
    Send(kSubWithdraw,
         CRecordWriter().I64(amount).U32(self.dwGameID).Text(Md5Text(password), 42).Zeros(2).Data());
}

void CDlgBank::Gift()
{
    const SelfUserRecord& self = GetSelfUserRecord();
    const std::string peer = ItemText(kPeerGameID);
    std::int64_t peerGameID = 0;
    // The id must be at least three characters long, be a number and fit the 32-bit wire field, so
    // both "12" and "4294967296" are refused.
    if (peer.size() < 3 || !ParseAmount(peer, 0, peerGameID) || peerGameID > std::numeric_limits<std::uint32_t>::max())
        return Refuse("对方数字ID不正确，请重新输入。", kPeerGameID);
    if (ItemText(kPeerNickName).empty())
        return Refuse("对方昵称不能为空，请重新输入。", kPeerNickName);
    const std::string amountText = ItemText(kGiftAmount);
    if (amountText.empty())
        return Refuse("赠送数量不能为空，请重新输入。", kGiftAmount);
    std::int64_t amount = 0;
    const bool number = ParseAmount(amountText, 0, amount);
    // The bank limit is checked before the 1000 minimum. With 300 in the bank, an amount of 500
    // gets the upper-limit message; with 5000 in the bank, it gets the minimum message. Text that
    // is not a number skips the first check and fails the second.
    if (number && amount > self.lBankGold)
        return Refuse("赠送数量超过最大上限，请重新输入数量。", kGiftAmount);
    if (!number || amount < kLeastAmount)
        return Refuse("每次赠送数量必须是1000以上，请重新输入数量。", kGiftAmount);
    const std::string password = ItemText(kGiftPassword);
    if (password.empty())
        return Refuse("银行密码不能为空，请重新输入。", kGiftPassword);
    Send(kSubGift, CRecordWriter()
                       .I64(amount)
                       .U32(self.dwGameID)
                       .U32(static_cast<std::uint32_t>(peerGameID))
                       .Text(Md5Text(password), 42)
                       .Zeros(6)
                       .Data());
}

void CDlgBank::ChangePassword()
{
    const std::string oldPassword = ItemText(kOldPassword);
    const std::string newPassword = ItemText(kNewPassword);
    const std::string confirm = ItemText(kConfirmPassword);
    if (oldPassword.empty())
        return Refuse("银行旧密码不能为空，请重新输入。", kOldPassword);
    if (newPassword.empty())
        return Refuse("新密码不能为空，请重新输入。", kNewPassword);
    if (confirm.empty())
        return Refuse("确认密码不能为空，请重新输入。", kConfirmPassword);
    // On a mismatch the confirm edit is emptied here and Refuse empties the new one, so both
    // passwords must be typed again.
    if (newPassword != confirm) {
        SetItemText(kConfirmPassword, "");
        return Refuse("输入2次密码不一致，请确认！", kNewPassword);
    }
    const SelfUserRecord& self = GetSelfUserRecord();
    const std::string newDigest = Md5Text(newPassword);
    // The change is registered only when Send reports success, with the new digest and this dialog
    // as the asker. Its answer then arrives through OnAccountChangeAnswer.
    if (Send(kSubPassword,
             CRecordWriter().U32(self.dwGameID).Text(Md5Text(oldPassword), 42).Text(newDigest, 42).Data()))
        GetAccountChanges().Sent({AccountChange::BankPassword, self.dwUserID, newDigest, {}, {}, std::nullopt, this, {}});
}

void CDlgBank::OnAccountChangeAnswer(AccountChange, bool accepted)
{
    ShowMessage(accepted ? "修改密码成功！" : "修改密码失败，请确认旧密码是否正确！", 5);
    // Refused: the old password typed goes, and the keyboard waits there for the right one.
    if (!accepted) {
        SetItemText(kOldPassword, "");
        FocusItem(kOldPassword);
    }
}

void CDlgBank::OnOperationResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // The body is read as 4 skipped bytes, the error id and the operation kind, which needs 9
    // bytes and so fits in the 12 that the caller checks.
    in.Skip(4);
    const std::uint32_t errorId = in.U32();
    const std::uint8_t kind = in.U8();
    // A wrong bank password (error 3 of the system error table) of a withdrawal (2) or a
    // gift (4): that password goes, and the keyboard waits there for the right one.
    constexpr std::uint32_t kWrongBankPassword = 3;
    if (!in.Ok() || errorId != kWrongBankPassword || (kind != 2 && kind != 4))
        return;
    const int edit = kind == 2 ? kWithdrawPassword : kGiftPassword;
    SetItemText(edit, "");
    FocusItem(edit);
}

bool CDlgBank::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // Other main commands belong to other handlers, so they are accepted untouched.
    if (command.wMainCmdID != kMainCommand)
        return true;
    switch (command.wSubCmdID) {
    case kSubFigures: {
        // The figures are two 8-byte values, gold in hand and then bank gold, and a shorter body
        // is refused with false. They overwrite the shared user record, after which the dialog and
        // the user panel repaint.
        if (size < 16)
            return false;
        CRecordReader in(data, size);
        SelfUserRecord& self = GetSelfUserRecord();
        self.lGold = in.I64();
        self.lBankGold = in.I64();
        Invalidate();
        if (IMainFrameLink* frame = GetMainFrameLink())
            frame->UpdateUserInfo();
        return true;
    }
    case 10:
        if (size < 12)
            return false;
        OnOperationResult(static_cast<const std::uint8_t*>(data), size);
        return true;
    case 11:
        // Read by the lobby service, which has the asker of the change tell the answer.
        return size >= 4;
    default:
        return true;
    }
}

void CDlgBank::OnPaint(QPainter& painter)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    char text[160];
    std::snprintf(text, sizeof text, "现有晶豆：%" PRId64 "        银行晶豆：%" PRId64, self.lGold, self.lBankGold);
    painter.setPen(Kavrel::ToQColor(Kavrel::SkinAttribute().m_crText));
    painter.drawText(QRect(100, 72, 360, 24).translated(-ClientRect().topLeft()), Qt::AlignLeft | Qt::AlignVCenter,
                     Kavrel::FromGbk(text));
}
