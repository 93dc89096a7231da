/*
 * Runs a three-page dialog on main command 25: settlement and records pages built on
 * CSettlementDialog's lists, and an exchange page that checks five fields and sends one exchange
 * record. The tab control drives ShowPage, which stores the page that OnOK, OnRefresh and OnPaint
 * consult. The opener must call Attach and SetExchangeTexts before the exchange page is used,
 * because its checks read the labels and the minimum stored there. A verification image is
 * collected in m_verify and copied into m_Image when sub-command 3 arrives.
 */
#include "lobby/dialogs/DlgBeanExchange.h"

#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"

#include <QPainter>

#include <cinttypes>
#include <cstdio>

using Kavrel::ControlKind;

namespace {

constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 24;

// Positions here are in template units, and the lists and buttons are placed again in
// OnInitDialog. The two lists share one rectangle, and ShowPage shows at most one of them at a
// time.
const Kavrel::DlgTemplate kTemplate{
    302,
    242,
    "晶豆兑换",
    Kavrel::kDlgCaption,
    {
        {CDlgBeanExchange::kTab, ControlKind::TabCtrl, 2, 0, 298, 20, "", &Kavrel::CreateControl<CFixedImageTabCtrl>},
        {CDlgBeanExchange::kRecordList, ControlKind::ListCtrl, 6, 22, 290, 188, "",
         &Kavrel::CreateControl<CRecordListCtrl>},
        {CDlgBeanExchange::kSettleList, ControlKind::ListCtrl, 6, 22, 290, 188, "",
         &Kavrel::CreateControl<CSettleListCtrl>},
        {CDlgBeanExchange::kLabel1, ControlKind::Static, 20, 37, 66, 12, ""},
        {CDlgBeanExchange::kLabel1 + 1, ControlKind::Static, 20, 64, 66, 12, ""},
        {CDlgBeanExchange::kLabel1 + 2, ControlKind::Static, 20, 91, 66, 12, ""},
        {CDlgBeanExchange::kLabel1 + 3, ControlKind::Static, 20, 118, 66, 12, ""},
        {CDlgBeanExchange::kLabel1 + 4, ControlKind::Static, 20, 145, 66, 12, ""},
        {CDlgBeanExchange::kAmount, ControlKind::Edit, 90, 35, 180, 15, ""},
        {CDlgBeanExchange::kText1, ControlKind::Edit, 90, 62, 180, 15, ""},
        {CDlgBeanExchange::kText2, ControlKind::Edit, 90, 89, 180, 15, ""},
        {CDlgBeanExchange::kText3, ControlKind::Edit, 90, 116, 180, 15, ""},
        {CDlgBeanExchange::kPassword, ControlKind::PasswordEdit, 90, 143, 180, 15, ""},
        {CDlgBeanExchange::kSettleAll, ControlKind::Button, 0, 0, 47, 16, "全部结算"},
        {CDlgBeanExchange::kRefresh, ControlKind::Button, 0, 0, 47, 16, "刷新"},
        {IDOK, ControlKind::DefButton, 0, 0, 47, 16, "绑定本机"},
        {IDCANCEL, ControlKind::Button, 0, 0, 47, 16, "绑定本机"},
    },
};

}  // namespace

CDlgBeanExchange::CDlgBeanExchange(win32::IClock& clock, QWidget* parent)
    : CSettlementDialog(kTemplate, clock, parent)
{
    OnCommand(kClose, [this] { OnCancel(); });
    OnCommand(kRequestImage, [this] { OnRequestImage(); });
    OnCommand(kRefresh, [this] { OnRefresh(); });
}

bool CDlgBeanExchange::OnInitDialog()
{
    CSettlementDialog::OnInitDialog();
    const int w = width();
    const int h = height();
    PlaceItem(kTab, 4, 31, w - 8, 31);
    // Both lists fill the dialog below the tab, taking 110 pixels less than its height, so a
    // 500-high dialog gets lists 390 high.
    PlaceItem(kRecordList, 10, 64, w - 20, h - 110);
    PlaceItem(kSettleList, 10, 64, w - 20, h - 110);
    for (int id : {kSettleAll, kRefresh, IDOK, IDCANCEL})
        PlaceItem(id, 0, 0, kButtonWidth, kButtonHeight);
    const char* tabs[] = {"结算", "记录", "兑换"};
    for (int i = 0; i < 3; ++i)
        m_tab->InsertItem(i, tabs[i]);
    for (int i = 0; i < 5; ++i)
        m_tab->LoadTabImage(i, LobbyDialogPicture("FixedTab.png").c_str());
    m_tab->onSelChange = [this] { ShowPage(m_tab->GetCurSel()); };
    // Each text edit is held to the length its request field allows, so typed text fits the
    // record.
    static_cast<Kavrel::CSkinEdit*>(GetDlgItem(kText1))->LimitText(ExchangeRequest::kText1Max);
    static_cast<Kavrel::CSkinEdit*>(GetDlgItem(kText2))->LimitText(ExchangeRequest::kText2Max);
    static_cast<Kavrel::CSkinEdit*>(GetDlgItem(kText3))->LimitText(ExchangeRequest::kText3Max);
    ShowPage(kPageSettle);
    return true;
}

void CDlgBeanExchange::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CSettlementDialog::DoDataExchange(pDX);
    Kavrel::DDX_Control(pDX, kTab, m_tab);
    Kavrel::DDX_Control(pDX, kRecordList, m_listRecord);
}

void CDlgBeanExchange::Attach(ILobbyConnection* connection)
{
    m_wFaceID = GetSelfUserRecord().wFaceID;
    AttachConnection(connection);
    m_tab->SetCurSel(0);
    ShowPage(kPageSettle);
    Invalidate();
}

void CDlgBeanExchange::SetExchangeTexts(const std::array<std::string, 5>& labels, const std::string& name,
                                        std::int64_t minimum)
{
    // Label 0 names the amount, labels 1 to 3 the three texts and label 4 the password, and
    // OnExchange builds its prompts from these same strings.
    m_strLabel = labels;
    m_strExchangeName = name;
    m_lExchangeMin = minimum;
    for (int i = 0; i < 5; ++i)
        SetItemText(kLabel1 + i, labels[static_cast<std::size_t>(i)] + "：");
}

void CDlgBeanExchange::AddTransferRecord(const TransferListRecord& record)
{
    // Each record lives on the heap behind a unique_ptr, so the pointer handed to the list control
    // stays valid as the vector grows.
    m_transfers.push_back(std::make_unique<TransferListRecord>(record));
    m_listRecord->InsertRecord(m_transfers.back().get());
}

void CDlgBeanExchange::ShowPage(int page)
{
    if (page < kPageSettle || page > kPageExchange)
        return;
    m_cbPage = static_cast<std::uint8_t>(page);
    const bool exchange = page == kPageExchange;
    ShowItem(kSettleList, page == kPageSettle);
    ShowItem(kSettleAll, page == kPageSettle);
    ShowItem(kRecordList, page == kPageRecords);
    // Refresh shows on both list pages and is hidden only on the exchange page, and Cancel's text
    // is reset on every switch.
    ShowItem(kRefresh, !exchange);
    ShowItem(IDOK, exchange);
    for (int id = kAmount; id <= kPassword; ++id)
        ShowItem(id, exchange);
    for (int id = kLabel1; id < kLabel1 + 5; ++id)
        ShowItem(id, exchange);
    SetItemText(IDCANCEL, "取  消");
    if (exchange) {
        SetItemText(IDOK, "兑  换");
        MoveItem(IDOK, 150, 320);
        MoveItem(IDCANCEL, 250, 320);
    } else {
        if (page == kPageSettle)
            SetItemText(IDOK, "确  定");
        MoveItem(kSettleAll, 180, 350);
        MoveItem(kRefresh, 260, 350);
        MoveItem(IDCANCEL, 340, 350);
    }
    // Records are marked loaded the first time their page is shown, not when the dialog opens.
    if (page == kPageRecords && !m_bRecordsLoaded)
        LoadRecords();
    Invalidate();
}

void CDlgBeanExchange::LoadRecords()
{
    // The load time feeds RefreshAllowed, which decides whether a refresh of the records page goes
    // ahead.
    m_bRecordsLoaded = true;
    m_dwLastRecordsMs = NowMs();
}

void CDlgBeanExchange::OnRefresh()
{
    if (m_cbPage == kPageSettle) {
        RefreshSettlement();
    } else if (m_cbPage == kPageRecords && RefreshAllowed(m_bRecordsLoaded, m_dwLastRecordsMs)) {
        LoadRecords();
    }
}

void CDlgBeanExchange::OnRequestImage()
{
    if (!IsConnected())
        return;
    // The buffer is emptied before asking, so a new image does not mix with bytes from an earlier
    // one. The request holds the user's own game id and then a zero word.
    m_verify.Reset();
    Send(kSubRequestImage, CRecordWriter().U32(GetSelfUserRecord().dwGameID).U32(0).Data());
}

void CDlgBeanExchange::OnConnected()
{
    // The settlement query runs only while m_bSettleQueried is unset.
    if (!m_bSettleQueried)
        RunSettlementQuery();
}

void CDlgBeanExchange::OnOK()
{
    if (m_cbPage == kPageExchange && IsConnected())
        OnExchange();
}

void CDlgBeanExchange::Refuse(const std::string& text, int edit)
{
    ShowMessage(text, 10);
    FocusItem(edit);
}

void CDlgBeanExchange::OnExchange()
{
    char text[512];
    auto ask = [&](int label) {
        std::snprintf(text, sizeof text, "请输入你的%s！", m_strLabel[static_cast<std::size_t>(label)].c_str());
        return std::string(text);
    };
    // Exchanging is refused while the main frame reports the user in a game room; when there is no
    // main frame, the check passes.
    if (IMainFrameLink* frame = GetMainFrameLink(); frame != nullptr && frame->IsInGameRoom()) {
        ShowMessage("请先退出游戏房间，再执行兑换操作！", 10);
        return;
    }
    const SelfUserRecord& self = GetSelfUserRecord();
    const std::string amountText = ItemText(kAmount);
    std::int64_t amount = 0;
    if (!ParseAmount(amountText, 1, amount))
        return Refuse(ask(0), kAmount);
    // Both this check and the next one test bank gold. With a minimum of 10000 and 8000 in the
    // bank, an amount of 5000 passes here but fails the next check, which resets the amount to 0.
    if (amount > self.lBankGold) {
        std::snprintf(text, sizeof text, "您的晶豆不足，请输入你的%s！", m_strLabel[0].c_str());
        SetItemText(kAmount, "0");
        return Refuse(text, kAmount);
    }
    if (self.lBankGold < m_lExchangeMin) {
        std::snprintf(text, sizeof text, "您的晶豆不足%" PRId64 "，无法进行%s！", m_lExchangeMin,
                      m_strExchangeName.c_str());
        SetItemText(kAmount, "0");
        return Refuse(text, kAmount);
    }
    // kAmount plus 1 to 3 are the three text edits, and ask(i) uses label i, so each empty text is
    // asked for by its own label.
    for (int i = 1; i <= 3; ++i)
        if (ItemText(kAmount + i).empty())
            return Refuse(ask(i), kAmount + i);
    const std::string password = ItemText(kPassword);
    if (password.size() < 6)
        return Refuse(ask(4), kPassword);

    ExchangeRequest request;
    request.lAmount = amount;
    request.dwUserID = self.dwUserID;
    request.strText1 = ItemText(kText1);
    request.strText2 = ItemText(kText2);
    request.strText3 = ItemText(kText3);
    request.strPasswordMD5 = Md5Text(password);
    // The password edit is emptied before the connection check, so it must be typed again whether
    // or not the record goes out.
    SetItemText(kPassword, "");
    if (!IsConnected()) {
        ShowMessage("与服务器的连接断开，请关闭兑换界面，重新打开！", 10);
        return;
    }
    CRecordWriter out;
    WriteRecord(out, request);
    Send(kSubExchange, out.Data());
}

bool CDlgBeanExchange::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // Unlike in the bank dialog, other main commands return false here.
    if (command.wMainCmdID != kMainCommand)
        return false;
    switch (command.wSubCmdID) {
    // These sub-commands are accepted here without any action being taken.
    case 2:
    case 5:
    case 7:
    case 15:
    case 17:
    case 19:
        return true;
    case kSubImageEnd:
        if (m_verify.LoadInto(m_Image))
            Invalidate();
        return true;
    case kSubRecords:
    case kSubResult:
        // Records and settlement results are handed to CSettlementDialog.
        return OnSettlementReply(command.wSubCmdID, data, size);
    case kSubExchangeResult:
        // The exchange result is accepted only when it is exactly 8 bytes long.
        return size == 8;
    default:
        return false;
    }
}

void CDlgBeanExchange::OnPaint(QPainter& painter)
{
    CSettlementDialog::OnPaint(painter);
    // The verification image is drawn at dialog point (20, 300), only on the exchange page and
    // only once it has loaded.
    if (m_cbPage == kPageExchange && !m_Image.IsNull())
        m_Image.DrawImage(painter, 20 - ClientRect().left(), 300 - ClientRect().top());
}
