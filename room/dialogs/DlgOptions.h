// The room options: one modal dialog with a bar of pages on the left and one page at a time
// on the right. The system page holds how the account is saved, whose invitations are taken,
// the comings-and-goings switch and the boss key; the table rule page holds the conditions
// the user plays by and a table password. Both pages are filled from the stored options
// before the dialog shows; OK writes them back to the global options and the room's game
// record.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "room/dialogs/RoomDialog.h"

class CGameOption;
class CGlobalOption;

// A hot-key control: takes the next key chord typed into it (Tab, Escape and Return stay the
// dialog's). Its value is the hot-key code (low byte the virtual key, high byte 0x100 Shift,
// 0x200 Ctrl, 0x400 Alt).
class CHotKeyCtrl : public QLineEdit {
public:
    explicit CHotKeyCtrl(QWidget* parent = nullptr);
    void SetHotKey(std::uint16_t code);
    std::uint16_t GetHotKey() const { return m_code; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::uint16_t m_code = 0;
};
// The text of a hot-key code ("Ctrl + F12"); "无" for none.
std::string HotKeyText(std::uint16_t code);
// The virtual-key code of a Qt key, 0 when it has none.
unsigned VirtualKeyOfQtKey(int key);

class COptionPage : public QWidget {
public:
    COptionPage(const char* title, const char* shortTitle);
    const char* GetTitle() const { return m_title; }
    const char* GetShortTitle() const { return m_shortTitle; }
    // Reads the controls back into the page's fields; false (with a notice) when a value is
    // refused.
    virtual bool SaveOptions() = 0;

    bool IsChecked(int id) const;
    void SetCheck(int id, bool checked);
    std::string ItemText(int id) const;
    void SetItemText(int id, const std::string& gbk);
    QWidget* Item(int id) const;
    const std::map<int, QWidget*>& Items() const { return m_items; }
    // Where a refused value is told (the dialog's notice).
    std::function<void(const char* text)> onNotice;

protected:
    // Controls in pixels of the page.
    QWidget* AddStatic(int id, const char* text, int x, int y, int width);
    QWidget* AddCheck(int id, const char* text, int x, int y, int width);
    QWidget* AddRadio(int id, const char* text, int x, int y, int width);
    QWidget* AddEdit(int id, int x, int y, int width, int limit);
    void AddItem(int id, QWidget* item, int x, int y, int width, int height);
    void paintEvent(QPaintEvent* event) override;
    void Notice(const char* text);

    static constexpr int kHeadHeight = 30;

private:
    const char* m_title;
    const char* m_shortTitle;
    std::map<int, QWidget*> m_items;
};

class CSystemOptionPage : public COptionPage {
public:
    enum : int {
        kInviteAll = 1087,
        kInviteFriends = 1089,
        kInviteNone = 1092,
        kSaveNothing = 1070,
        kSaveAccount = 1071,
        kSaveAll = 1072,
        kShowInOut = 1095,
        kBossKey = 1115,
    };
    CSystemOptionPage();
    // Fills the fields and the controls.
    void Load(const CGlobalOption& global);
    bool SaveOptions() override;

    std::uint32_t m_dwInviteMode = 0;
    std::uint32_t m_dwAcountsRule = 0;
    bool m_bShowInOutMessage = false;
    std::uint16_t m_wBossHotKey = 0;

private:
    void FillControls();
};

class CTableRuleOptionPage : public COptionPage {
public:
    enum : int {
        kLimitWin = 1067,
        kLimitFlee = 1061,
        kLimitScore = 1064,
        kNoDetest = 1066,
        kNoSameIp = 1059,
        kWinRate = 1068,
        kFleeRate = 1063,
        kMaxScore = 1096,
        kLessScore = 1069,
        kPassword = 1001,
        kRoomName = 1126,
        kPasswordNote = 1109,
    };
    CTableRuleOptionPage();
    void Load(const CGameOption* record, const CGlobalOption& global, const std::string& roomName);
    bool SaveOptions() override;

    bool m_bPassword = false;
    bool m_bLimitWin = false;
    bool m_bLimitFlee = false;
    bool m_bLimitScore = false;
    bool m_bLimitDetest = false;
    bool m_bLimitSameIp = false;
    std::uint16_t m_wWinRate = 0;   // hundredths of a percent
    std::uint16_t m_wFleeRate = 0;  // hundredths of a percent
    std::int32_t m_lMaxScore = 0;
    std::int32_t m_lLessScore = 0;
    std::string m_strPassword;
    std::string m_strRoomName;

private:
    void FillControls();
};

// The bar of pages: one row per page, the active one marked, the one under the mouse lit.
class COptionBar : public QWidget {
public:
    explicit COptionBar(QWidget* parent = nullptr);
    // The rectangle the pages take on their parent.
    void SetPageRect(const QRect& rect);
    bool AddPage(COptionPage* page);
    // Makes a page the shown one; false when the shown page refuses its values or the page
    // is not in the bar.
    bool ActivePage(COptionPage* page);
    COptionPage* GetActivePage() const;
    // The row under a point, -1 for none.
    int HitTest(const QPoint& point) const;
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    // The row of a page in the bar's coordinates.
    QRect RowRect(int row) const;
    std::function<void()> onEscape;
    // Runs after another page became the shown one.
    std::function<void()> onPageShown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_hot = -1;
    int m_active = -1;
    std::vector<COptionPage*> m_pages;
    QRect m_pageRect;
};

class CDlgOptions : public CRoomDialog {
public:
    // `record` is the room's game record (may be null); `registerBossKey` takes the new key.
    CDlgOptions(CGameOption* record, CGlobalOption& global, std::string roomName,
                std::function<bool(std::uint16_t)> registerBossKey, QWidget* parent = nullptr);

    CSystemOptionPage& SystemPage() { return *m_system; }
    CTableRuleOptionPage& TableRulePage() { return *m_tableRule; }
    COptionBar& Bar() { return *m_bar; }
    // Runs after OK has stored the options.
    std::function<void()> onOk;

    // The bar's rows are traced as ids 9000 + row, beside the shown page's controls.
    static constexpr int kTracedBarRow = 9000;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }
    std::vector<std::pair<int, QRect>> TracedPlaces() const override;

private:
    CGameOption* m_record;
    CGlobalOption& m_global;
    std::string m_roomName;
    std::function<bool(std::uint16_t)> m_registerBossKey;
    COptionBar* m_bar = nullptr;
    CSystemOptionPage* m_system = nullptr;
    CTableRuleOptionPage* m_tableRule = nullptr;
};
