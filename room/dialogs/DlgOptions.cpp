/*
 * Builds the room's settings dialog: a bar of page titles on the left and, beside it, one page at
 * a time, either the system page or the table-rule page. Each page keeps its own copy of the
 * settings. Load takes them from the stored options into members, FillControls shows the members,
 * and SaveOptions checks the controls and writes back into the members only when every check
 * passes. The bar saves the shown page before it switches, so a page with bad input stays in view.
 * CDlgOptions::OnOK saves both pages, and only then copies the members into the global options and
 * the room's record, registers the boss key and calls onOk. The hot-key edit turns a key press
 * into a 16-bit code whose low byte is the key and whose bits 0x100, 0x200 and 0x400 are Shift,
 * Control and Alt.
 */
#include "room/dialogs/DlgOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QToolTip>

#include <cstring>

#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "room/dialogs/DialogRequests.h"

using Kavrel::ControlKind;

namespace {

// The template holds only the two buttons; OnInitDialog places the bar and the pages.
const Kavrel::DlgTemplate kTemplate{
    320,
    226,
    "房间设置",
    Kavrel::kDlgCaption,
    {
        {IDOK, ControlKind::DefButton, 196, 206, 54, 15, "确  定"},
        {IDCANCEL, ControlKind::Button, 256, 206, 54, 15, "取  消"},
    },
};

// Bar rows start 10 pixels down and repeat every 25 pixels but are 23 high, so row r covers y from
// 10 + 25r to 10 + 25r + 22, and the 2-pixel gap between rows hits no row.
constexpr int kRowTop = 10;
constexpr int kRowPitch = 25;
constexpr int kRowHeight = 23;

// The modifier bits sit above the low byte that holds the virtual key, so a code with a zero low
// byte is no key, whatever its modifier bits.
constexpr std::uint16_t kHotShift = 0x100, kHotControl = 0x200, kHotAlt = 0x400;

QColor SkinColour(COLORREF colour) { return Kavrel::ToQColor(colour); }

}  // namespace

// ---- hot key -----------------------------------------------------------------------------------------

unsigned VirtualKeyOfQtKey(int key)
{
    // The Qt key values for A–Z, 0–9 and F1–F24 are consecutive, so each range maps by offset:
    // Key_C gives 'C' and Key_F5 gives 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Pause: return 0x13;
    // Any other key, including a modifier pressed alone, gives 0, which keyPressEvent ignores.
    default: return 0;
    }
}

std::string HotKeyText(std::uint16_t code)
{
    // For example 0x241 is key 'A' with the Control bit and reads "Ctrl + A"; 0x341 reads "Ctrl +
    // Shift + A".
    const unsigned vk = code & 0xFF;
    // A zero key shows "无" even if modifier bits are set.
    if (vk == 0)
        return "无";
    std::string text;
    // Modifiers are always listed as Ctrl, then Shift, then Alt, whatever order they were pressed
    // in.
    if (code & kHotControl)
        text += "Ctrl + ";
    if (code & kHotShift)
        text += "Shift + ";
    if (code & kHotAlt)
        text += "Alt + ";
    char key[16];
    // Letters and digits print as themselves; 0x70 to 0x87 are the 24 function keys, so 0x7B reads
    // "F12".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        std::snprintf(key, sizeof key, "%c", static_cast<char>(vk));
    else if (vk >= 0x70 && vk <= 0x87)
        std::snprintf(key, sizeof key, "F%u", vk - 0x70 + 1);
    else {
        static const struct {
            unsigned vk;
            const char* name;
        } kNames[] = {{0x20, "Space"}, {0x21, "PageUp"}, {0x22, "PageDown"}, {0x23, "End"},
                      {0x24, "Home"},  {0x25, "Left"},   {0x26, "Up"},       {0x27, "Right"},
                      {0x28, "Down"},  {0x2D, "Insert"}, {0x2E, "Delete"},   {0x13, "Pause"}};
        // The hex form is written first and replaced when the table names the key, so 0x2D reads
        // "Insert" and an unnamed key such as 0x90 reads "0x90".
        std::snprintf(key, sizeof key, "0x%02X", vk);
        for (const auto& name : kNames)
            if (name.vk == vk)
                std::snprintf(key, sizeof key, "%s", name.name);
    }
    return text + key;
}

CHotKeyCtrl::CHotKeyCtrl(QWidget* parent) : QLineEdit(parent)
{
    // Read-only keeps typed characters out of the text, which only SetHotKey writes; strong focus
    // lets the control take key presses after a tab or a click.
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    SetHotKey(0);
}

void CHotKeyCtrl::SetHotKey(std::uint16_t code)
{
    m_code = code;
    setText(Kavrel::FromGbk(HotKeyText(code)));
}

void CHotKeyCtrl::keyPressEvent(QKeyEvent* event)
{
    // Tab and Backtab go to the line edit's own handling, so they never become a hot key.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();  // the dialog's: it closes, or its default button (OK) is pressed
        return;
    }
    // Backspace alone clears the key; with a modifier it falls through, has no code in
    // VirtualKeyOfQtKey and is dropped.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        SetHotKey(0);
        return;
    }
    const unsigned vk = VirtualKeyOfQtKey(event->key());
    if (vk == 0)
        return;  // a modifier alone, or a key without a code
    // The modifier bits are ORed onto the key, so Ctrl+Alt+F2 gives 0x71 | 0x200 | 0x400 = 0x671.
    std::uint16_t code = static_cast<std::uint16_t>(vk);
    if (event->modifiers() & Qt::ShiftModifier)
        code |= kHotShift;
    if (event->modifiers() & Qt::ControlModifier)
        code |= kHotControl;
    if (event->modifiers() & Qt::AltModifier)
        code |= kHotAlt;
    if ((code & (kHotShift | kHotControl | kHotAlt)) == 0) {
        // A key alone would be taken from every program on the desktop.
        QToolTip::showText(mapToGlobal(QPoint(0, height())), Kavrel::FromGbk("老板键须是 Ctrl、Alt 或 Shift 加一个键"),
                           this);
        // A refused key leaves the code shown before unchanged.
        return;
    }
    SetHotKey(code);
}

// ---- pages -------------------------------------------------------------------------------------------

COptionPage::COptionPage(const char* title, const char* shortTitle) : m_title(title), m_shortTitle(shortTitle)
{
    setObjectName("KavrelDialog");
    setAttribute(Qt::WA_StyledBackground, false);
}

QWidget* COptionPage::Item(int id) const
{
    // An id never added gives nullptr, and IsChecked, SetCheck, ItemText and SetItemText then give
    // false or an empty string, or do nothing. Callers that call setFocus on the result need the
    // id to exist.
    const auto found = m_items.find(id);
    return found != m_items.end() ? found->second : nullptr;
}

bool COptionPage::IsChecked(int id) const
{
    // The dynamic_cast means an id that is not a button reads as unchecked.
    const auto* button = dynamic_cast<const QAbstractButton*>(Item(id));
    return button != nullptr && button->isChecked();
}

void COptionPage::SetCheck(int id, bool checked)
{
    if (auto* button = dynamic_cast<QAbstractButton*>(Item(id)))
        button->setChecked(checked);
}

std::string COptionPage::ItemText(int id) const
{
    // Only skinned edits give text; labels and buttons give an empty string.
    if (const auto* edit = dynamic_cast<const Kavrel::CSkinEdit*>(Item(id)))
        return edit->GetWindowText();
    return {};
}

void COptionPage::SetItemText(int id, const std::string& gbk)
{
    // Edits take the GBK bytes as they are, while labels get them converted from GBK to a QString.
    if (auto* edit = dynamic_cast<Kavrel::CSkinEdit*>(Item(id)))
        edit->SetWindowText(gbk.c_str());
    else if (auto* label = dynamic_cast<QLabel*>(Item(id)))
        label->setText(Kavrel::FromGbk(gbk));
}

void COptionPage::AddItem(int id, QWidget* item, int x, int y, int width, int height)
{
    // The widget must already have this page as its parent; an id added twice keeps only the later
    // widget in the map.
    item->setGeometry(x, y, width, height);
    m_items[id] = item;
}

QWidget* COptionPage::AddStatic(int id, const char* text, int x, int y, int width)
{
    auto* label = new QLabel(Kavrel::FromGbk(text), this);
    // Labels, check boxes and radio buttons get a fixed height of 20, and edits get 22.
    AddItem(id, label, x, y, width, 20);
    return label;
}

QWidget* COptionPage::AddCheck(int id, const char* text, int x, int y, int width)
{
    auto* box = new QCheckBox(Kavrel::FromGbk(text), this);
    AddItem(id, box, x, y, width, 20);
    return box;
}

QWidget* COptionPage::AddRadio(int id, const char* text, int x, int y, int width)
{
    auto* radio = new QRadioButton(Kavrel::FromGbk(text), this);
    AddItem(id, radio, x, y, width, 20);
    return radio;
}

QWidget* COptionPage::AddEdit(int id, int x, int y, int width, int limit)
{
    auto* edit = new Kavrel::CSkinEdit(this);
    edit->LimitText(limit);
    AddItem(id, edit, x, y, width, 22);
    return edit;
}

void COptionPage::Notice(const char* text)
{
    // Without an onNotice handler the notice is dropped.
    if (onNotice)
        onNotice(text);
}

void COptionPage::paintEvent(QPaintEvent*)
{
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel lets the one-pixel antialiased border fall on whole
    // pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 10, 10);
    painter.fillPath(outline, Qt::white);
    painter.save();
    // Clipping to the rounded outline makes the head band's top corners follow the card's curve.
    painter.setClipPath(outline);
    painter.fillRect(QRect(0, 0, width(), kHeadHeight), SkinColour(skin.m_crBackground));
    painter.restore();
    painter.setPen(SkinColour(skin.m_crControlBorder));
    painter.drawPath(outline);
    painter.drawLine(QPointF(0, kHeadHeight), QPointF(width(), kHeadHeight));
    QFont head = font();
    head.setBold(true);
    painter.setFont(head);
    painter.setPen(SkinColour(skin.m_crText));
    painter.drawText(QRect(14, 0, width() - 28, kHeadHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     Kavrel::FromGbk(m_title));
}

// ---- system page -----------------------------------------------------------------------------------

CSystemOptionPage::CSystemOptionPage() : COptionPage("系统配置选项", "系统配置")
{
    // Rows run down from under the head: 22 pixels between options of one group and 28 before a
    // new group.
    int y = kHeadHeight + 10;
    AddStatic(1301, "帐号保存：", 14, y, 200);
    AddRadio(kSaveNothing, "不保存账号和密码（建议在网吧环境中使用）", 28, y += 22, 300);
    AddRadio(kSaveAccount, "只保存账号信息（建议在一般环境中使用）", 28, y += 22, 300);
    AddRadio(kSaveAll, "保存帐户和密码（建议在安全环境中使用）", 28, y += 22, 300);
    AddStatic(1302, "游戏邀请：", 14, y += 28, 200);
    AddRadio(kInviteAll, "接受所有玩家的邀请", 28, y += 22, 300);
    AddRadio(kInviteFriends, "只接受好友玩家的邀请", 28, y += 22, 300);
    AddRadio(kInviteNone, "不接受任何玩家的邀请", 28, y += 22, 300);
    AddCheck(kShowInOut, "显示用户进出消息", 14, y += 28, 300);
    AddStatic(1303, "老板键：", 14, y += 28, 60);
    // The hot-key edit sits one pixel above its label's row, so the 22-high edit lines up with the
    // 20-high label.
    AddItem(kBossKey, new CHotKeyCtrl(this), 76, y - 1, 140, 22);
    // Two groups of radio buttons on one page: each set excludes only its own.
    for (const auto& set : {std::vector<int>{kSaveNothing, kSaveAccount, kSaveAll},
                            std::vector<int>{kInviteAll, kInviteFriends, kInviteNone}}) {
        auto* group = new QButtonGroup(this);
        // These ids were added by AddRadio, so each widget is a QRadioButton.
        for (const int id : set)
            group->addButton(static_cast<QAbstractButton*>(Item(id)));
    }
}

void CSystemOptionPage::Load(const CGlobalOption& global)
{
    // Only members are set here; FillControls fills the controls from the members, and the stored
    // options change only in CDlgOptions::OnOK.
    m_dwAcountsRule = static_cast<std::uint32_t>(global.m_nAcountsRule);
    m_dwInviteMode = static_cast<std::uint32_t>(global.m_nInviteMode);
    m_bShowInOutMessage = global.m_bShowInOutMessage;
    m_wBossHotKey = global.m_wBossHotKey;
    FillControls();
}

void CSystemOptionPage::FillControls()
{
    // Rule 3 selects saving everything and 2 saving the account only; any other value selects
    // saving nothing. Invite mode 1 is everyone and 2 is friends; any other value selects nobody.
    SetCheck(m_dwAcountsRule == 3 ? kSaveAll : m_dwAcountsRule == 2 ? kSaveAccount : kSaveNothing, true);
    SetCheck(m_dwInviteMode == 1 ? kInviteAll : m_dwInviteMode == 2 ? kInviteFriends : kInviteNone, true);
    SetCheck(kShowInOut, m_bShowInOutMessage);
    // kBossKey was added as a CHotKeyCtrl in the constructor.
    static_cast<CHotKeyCtrl*>(Item(kBossKey))->SetHotKey(m_wBossHotKey);
}

bool CSystemOptionPage::SaveOptions()
{
    // The reverse mapping writes 1 for saving nothing and 3 for inviting nobody. A stored value
    // outside the known ones therefore comes back as one of them after a save; an account rule of
    // 0, for example, becomes 1.
    m_dwAcountsRule = IsChecked(kSaveAll) ? 3 : IsChecked(kSaveAccount) ? 2 : 1;
    m_dwInviteMode = IsChecked(kInviteAll) ? 1 : IsChecked(kInviteFriends) ? 2 : 3;
    m_bShowInOutMessage = IsChecked(kShowInOut);
    m_wBossHotKey = static_cast<CHotKeyCtrl*>(Item(kBossKey))->GetHotKey();
    // This page has nothing to validate, so it never refuses.
    return true;
}

// ---- table rule page -------------------------------------------------------------------------------

CTableRuleOptionPage::CTableRuleOptionPage() : COptionPage("桌子规则选项", "桌子规则")
{
    int y = kHeadHeight + 10;
    AddStatic(1304, "当前游戏房间：", 14, y, 100);
    AddStatic(kRoomName, "", 114, y, 200);
    AddCheck(kLimitWin, "限制最低胜率：", 14, y += 28, 130);
    // The rate edits take up to 6 characters, enough for "100.00"; the lower score edit takes 11,
    // enough for "-2147483648".
    AddEdit(kWinRate, 150, y - 1, 70, 6);
    AddStatic(1305, "%", 224, y, 20);
    AddCheck(kLimitFlee, "限制最高逃跑率：", 14, y += 26, 130);
    AddEdit(kFleeRate, 150, y - 1, 70, 6);
    AddStatic(1306, "%", 224, y, 20);
    AddCheck(kLimitScore, "限制积分范围：", 14, y += 26, 130);
    AddEdit(kLessScore, 150, y - 1, 76, 11);
    AddStatic(1307, "－", 230, y, 14);
    AddEdit(kMaxScore, 246, y - 1, 76, 10);
    AddCheck(kNoDetest, "不跟不受欢迎的玩家游戏", 14, y += 28, 300);
    AddCheck(kNoSameIp, "不跟 IP 地址相同的玩家游戏", 14, y += 24, 300);
    AddStatic(1308, "第一个坐下时，设置游戏密码为：", 14, y += 30, 206);
    AddEdit(kPassword, 222, y - 1, 100, 12);
    AddStatic(kPasswordNote, "(密码退出房间前有效)", 196, y += 24, 126);
    // Both ids were added by AddStatic, so they are QLabels.
    static_cast<QLabel*>(Item(kPasswordNote))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    static_cast<QLabel*>(Item(kRoomName))->setStyleSheet("color: #FF0000;");
    static_cast<QLabel*>(Item(kPasswordNote))->setStyleSheet("color: #808040;");
}

void CTableRuleOptionPage::Load(const CGameOption* record, const CGlobalOption& global, const std::string& roomName)
{
    // Without a record, the table-rule members keep the values they already hold, and only the
    // global flags and the room name are loaded.
    if (record != nullptr) {
        m_bPassword = record->m_bPassword;
        m_bLimitWin = record->m_bLimitWin;
        m_bLimitFlee = record->m_bLimitFlee;
        m_bLimitScore = record->m_bLimitScore;
        m_wWinRate = record->m_wWinRate;
        m_wFleeRate = record->m_wFleeRate;
        m_lMaxScore = record->m_lMaxScore;
        m_lLessScore = record->m_lLessScore;
        // strnlen bounds the read to the array, so a password field filled to its end without a
        // zero is still read within it.
        m_strPassword.assign(record->m_szPassword, strnlen(record->m_szPassword, sizeof record->m_szPassword));
    }
    m_bLimitDetest = global.m_bLimitDetest;
    m_bLimitSameIp = global.m_bAutoHideServerList;
    m_strRoomName = roomName;
    FillControls();
}

void CTableRuleOptionPage::FillControls()
{
    SetCheck(kLimitWin, m_bLimitWin);
    SetCheck(kLimitFlee, m_bLimitFlee);
    SetCheck(kLimitScore, m_bLimitScore);
    SetCheck(kNoDetest, m_bLimitDetest);
    SetCheck(kNoSameIp, m_bLimitSameIp);
    // Rates are stored in hundredths and shown as percent, so 5550 shows as "55.50".
    SetItemText(kWinRate, FormatRatePercent(m_wWinRate));
    SetItemText(kFleeRate, FormatRatePercent(m_wFleeRate));
    SetItemText(kMaxScore, std::to_string(m_lMaxScore));
    SetItemText(kLessScore, std::to_string(m_lLessScore));
    SetItemText(kPassword, m_strPassword);
    SetItemText(kRoomName, m_strRoomName);
}

bool CTableRuleOptionPage::SaveOptions()
{
    // The checks run password, win rate, flee rate, then scores. The first failure shows its
    // notice, moves the focus and returns false before any member is written, so the page keeps
    // its last saved values.
    std::string refusal;
    const auto* passwordEdit = dynamic_cast<const Kavrel::CSkinEdit*>(Item(kPassword));
    // TypedProgramText gives none and fills refusal when the password can't be taken as program
    // text.
    const std::optional<std::string> password =
        TypedProgramText(passwordEdit != nullptr ? passwordEdit->text() : QString(), refusal);
    if (!password) {
        Notice(refusal.c_str());
        Item(kPassword)->setFocus();
        return false;
    }
    const std::optional<std::uint16_t> winRate = ParseRatePercent(ItemText(kWinRate));
    if (!winRate) {
        Notice("最低胜率设置不正确，请输入 0 到 100 之间的数值！");
        Item(kWinRate)->setFocus();
        return false;
    }
    const std::optional<std::uint16_t> fleeRate = ParseRatePercent(ItemText(kFleeRate));
    if (!fleeRate) {
        Notice("最高逃跑率设置不正确，请输入 0 到 100 之间的数值！");
        Item(kFleeRate)->setFocus();
        return false;
    }
    const std::optional<std::int32_t> maxScore = ParseScore(ItemText(kMaxScore));
    const std::optional<std::int32_t> lessScore = ParseScore(ItemText(kLessScore));
    const bool limitScore = IsChecked(kLimitScore);
    // Both scores must parse even when the limit is off. The order check applies only when it is
    // on, and a lower bound equal to the upper one, such as 100 and 100, is refused.
    if (!maxScore || !lessScore || (limitScore && *lessScore >= *maxScore)) {
        Notice("积分限制范围参数不正确，请正确设置积分限制范围！");
        Item(kMaxScore)->setFocus();
        return false;
    }
    m_bLimitWin = IsChecked(kLimitWin);
    m_bLimitFlee = IsChecked(kLimitFlee);
    m_bLimitScore = limitScore;
    m_bLimitDetest = IsChecked(kNoDetest);
    m_bLimitSameIp = IsChecked(kNoSameIp);
    m_wWinRate = *winRate;
    m_wFleeRate = *fleeRate;
    m_lMaxScore = *maxScore;
    m_lLessScore = *lessScore;
    // An empty password edit leaves the stored password and m_bPassword as they were.
    if (!password->empty()) {
        m_strPassword = *password;
        m_bPassword = true;
    }
    return true;
}

// ---- option bar ------------------------------------------------------------------------------------

COptionBar::COptionBar(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking delivers moves without a pressed button, which keeps the hovered row current.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void COptionBar::SetPageRect(const QRect& rect)
{
    m_pageRect = rect;
    for (COptionPage* page : m_pages)
        page->setGeometry(rect);
}

bool COptionBar::AddPage(COptionPage* page)
{
    m_pages.push_back(page);
    page->setGeometry(m_pageRect);
    page->hide();
    // The first page added becomes the active one; later pages stay hidden until chosen.
    if (m_active < 0)
        ActivePage(page);
    update();
    return true;
}

// An m_active of -1 means no page has been added yet.
COptionPage* COptionBar::GetActivePage() const { return m_active >= 0 ? m_pages[m_active] : nullptr; }

bool COptionBar::ActivePage(COptionPage* page)
{
    COptionPage* current = GetActivePage();
    // Choosing the page already shown succeeds without saving it.
    if (current == page)
        return true;
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    if (found == m_pages.end())
        return false;
    // Switching away saves the page into its members but not into the stored options; only
    // CDlgOptions::OnOK copies them there.
    if (current != nullptr && !current->SaveOptions())
        return false;
    m_active = static_cast<int>(found - m_pages.begin());
    page->setGeometry(m_pageRect);
    page->show();
    // The new page is shown and focused before the old one is hidden, and onPageShown runs after
    // the repaint request.
    page->setFocus();
    if (current != nullptr)
        current->hide();
    update();
    if (onPageShown)
        onPageShown();
    return true;
}

// Rows are inset 3 pixels from each side of the bar.
QRect COptionBar::RowRect(int row) const { return QRect(3, kRowTop + row * kRowPitch, width() - 6, kRowHeight); }

int COptionBar::HitTest(const QPoint& point) const
{
    // Points left of x = 3, from width - 2 on, or at y up to 10 hit no row; this also keeps d
    // positive below.
    if (point.x() < 3 || point.x() >= width() - 2 || point.y() < kRowTop + 1)
        return -1;
    const int d = point.y() - kRowTop;
    // For example y = 40 gives d = 30 and 30 % 25 = 5, so row 1; y = 58 gives d = 48 and 48 % 25 =
    // 23, a gap, so -1.
    if (d % kRowPitch >= kRowHeight)
        return -1;
    const int row = d / kRowPitch;
    // Points below the last row give -1.
    return row < PageCount() ? row : -1;
}

void COptionBar::paintEvent(QPaintEvent*)
{
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(outline, Qt::white);
    painter.setPen(SkinColour(skin.m_crControlBorder));
    painter.drawPath(outline);
    for (int row = 0; row < PageCount(); ++row) {
        const QRect item = RowRect(row);
        // The active row is filled with the highlight colour; a hovered row that is not active
        // gets the background colour instead.
        if (row == m_active) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SkinColour(skin.m_crHighlight));
            painter.drawRoundedRect(item, 4, 4);
            painter.setPen(SkinColour(skin.m_crHighlightText));
        } else {
            if (row == m_hot) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(SkinColour(skin.m_crBackground));
                painter.drawRoundedRect(item, 4, 4);
            }
            painter.setPen(SkinColour(skin.m_crText));
        }
        const QString title = Kavrel::FromGbk(m_pages[row]->GetShortTitle());
        // Titles too wide for the row are cut with an ellipsis, 4 pixels inside the row's width.
        painter.drawText(item, Qt::AlignCenter, fontMetrics().elidedText(title, Qt::ElideRight, item.width() - 4));
    }
}

void COptionBar::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = HitTest(event->position().toPoint());
    // The cursor is set on every move, but a repaint is requested only when the hovered row
    // changes.
    setCursor(hot >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void COptionBar::leaveEvent(QEvent*)
{
    if (m_hot != -1) {
        m_hot = -1;
        update();
    }
}

void COptionBar::mousePressEvent(QMouseEvent* event)
{
    const int row = HitTest(event->position().toPoint());
    // A click on the active row, on a gap or with another button does nothing here; ActivePage can
    // still refuse the switch if the shown page does not save.
    if (event->button() == Qt::LeftButton && row >= 0 && row != m_active)
        ActivePage(m_pages[row]);
    QWidget::mousePressEvent(event);
}

void COptionBar::keyPressEvent(QKeyEvent* event)
{
    // Escape goes to onEscape when the bar has focus and a handler is set; every other key takes
    // the default handling.
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the dialog ---------------------------------------------------------------------------------------

CDlgOptions::CDlgOptions(CGameOption* record, CGlobalOption& global, std::string roomName,
                         std::function<bool(std::uint16_t)> registerBossKey, QWidget* parent)
    : CRoomDialog(kTemplate, "Options", parent),
      m_record(record),
      m_global(global),
      m_roomName(std::move(roomName)),
      m_registerBossKey(std::move(registerBossKey))
{
}

bool CDlgOptions::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    const QRect client = ClientRect();
    // The pages take the client area from 137 pixels in and 8 down, stopping 10 from the right and
    // 35 from the bottom, which leaves room for the OK and Cancel row. The bar fills 117 pixels
    // from x = 10 beside them.
    const QRect pages(client.left() + 137, client.top() + 8, client.width() - 137 - 10, client.height() - 8 - 35);
    // The bar and the pages are created only once; a later OnInitDialog sets only their geometry
    // and contents again.
    if (m_bar == nullptr) {
        m_bar = new COptionBar(this);
        // PostMessage queues IDCANCEL, so Escape in the bar goes through the same cancel command
        // as the button.
        m_bar->onEscape = [this] { PostMessage(WM_COMMAND, IDCANCEL); };
        // After each switch the traced places are refreshed, because TracedPlaces lists the
        // controls of the active page.
        m_bar->onPageShown = [this] { TracePlaces(); };
        m_system = new CSystemOptionPage();
        m_tableRule = new CTableRuleOptionPage();
        for (COptionPage* page : {static_cast<COptionPage*>(m_system), static_cast<COptionPage*>(m_tableRule)}) {
            // With the dialog as their Qt parent, the pages are deleted along with it.
            page->setParent(this);
            page->onNotice = [this](const char* text) { ShowNotice(text); };
        }
    }
    m_bar->setGeometry(client.left() + 10, pages.top(), 117, pages.height());
    m_bar->SetPageRect(pages);
    // Both pages show what is stored before the dialog does.
    m_system->Load(m_global);
    m_tableRule->Load(m_record, m_global, m_roomName);
    // Pages are added only the first time, so the system page, added first, is the one shown
    // first.
    if (m_bar->PageCount() == 0) {
        m_bar->AddPage(m_system);
        m_bar->AddPage(m_tableRule);
    }
    m_bar->show();
    return true;
}

std::vector<std::pair<int, QRect>> CDlgOptions::TracedPlaces() const
{
    std::vector<std::pair<int, QRect>> places = CRoomDialog::TracedPlaces();
    if (m_bar == nullptr)
        return places;
    // Bar rows are traced in screen coordinates, each with the id kTracedBarRow plus its row.
    const QPoint bar = m_bar->mapToGlobal(QPoint(0, 0));
    for (int row = 0; row < m_bar->PageCount(); ++row)
        places.emplace_back(kTracedBarRow + row, m_bar->RowRect(row).translated(bar));
    // Only the visible controls of the active page are traced.
    if (const COptionPage* page = m_bar->GetActivePage())
        for (const auto& [id, item] : page->Items())
            if (item->isVisible())
                places.emplace_back(id, ScreenRect(*item));
    return places;
}

void CDlgOptions::OnOK()
{
    // The system page is saved first; the first page that refuses is brought into view and nothing
    // is written to the stored options.
    for (COptionPage* page : {static_cast<COptionPage*>(m_system), static_cast<COptionPage*>(m_tableRule)}) {
        if (!page->SaveOptions()) {
            // ActivePage first saves whichever page is shown at that moment, unless it is the page
            // asked for.
            m_bar->ActivePage(page);
            return;
        }
    }
    m_global.m_nAcountsRule = static_cast<std::int32_t>(m_system->m_dwAcountsRule);
    m_global.m_nInviteMode = static_cast<std::int32_t>(m_system->m_dwInviteMode);
    m_global.m_bShowInOutMessage = m_system->m_bShowInOutMessage;
    m_global.m_wBossHotKey = m_system->m_wBossHotKey;
    // The callback gets the key on every OK, whether or not it changed; its result is not used
    // here.
    if (m_registerBossKey)
        m_registerBossKey(m_global.m_wBossHotKey);
    // Without a record, none of the table-rule values is kept, the two global flags included.
    if (m_record != nullptr) {
        m_record->m_bPassword = m_tableRule->m_bPassword;
        m_record->m_bLimitWin = m_tableRule->m_bLimitWin;
        m_record->m_bLimitFlee = m_tableRule->m_bLimitFlee;
        m_record->m_bLimitScore = m_tableRule->m_bLimitScore;
        m_record->m_wWinRate = m_tableRule->m_wWinRate;
        m_record->m_wFleeRate = m_tableRule->m_wFleeRate;
        m_record->m_lMaxScore = m_tableRule->m_lMaxScore;
        m_record->m_lLessScore = m_tableRule->m_lLessScore;
        // CopyWireText takes the password as bytes and a length and writes it into the record's
        // fixed field.
        CopyWireText(m_record->m_szPassword, m_tableRule->m_strPassword.data(), m_tableRule->m_strPassword.size());
        m_global.m_bLimitDetest = m_tableRule->m_bLimitDetest;
        m_global.m_bAutoHideServerList = m_tableRule->m_bLimitSameIp;
    }
    EndDialog(IDOK);
    DestroyWindow();
    if (onOk) {
        // The callback is copied to a local and runs only after the window has been destroyed.
        const auto done = onOk;
        done();
    }
}
