// The exchange and settlement dialog: a settlement page that lists the user's settlement
// records and settles them all at once, a records page that shows the transfer records its
// opener gives, and an exchange page on which the user trades 晶豆 from the bank for
// something the server names. Main command 25 of the lobby server.
//
// The opener attaches it to the lobby connection (Attach) and gives the exchange page's
// texts (SetExchangeTexts), the lists' columns and the transfer records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/dialogs/ImageTabCtrl.h"
#include "lobby/dialogs/SettlementDialog.h"
#include "lobby/dialogs/VerifyImage.h"

class CDlgBeanExchange : public CSettlementDialog {
public:
    enum : int {
        kClose = 1155,
        kTab = 1154,
        kRecordList = 999,
        kRequestImage = 1156,
        kAmount = 1200,
        kText1 = 1201,
        kText2 = 1202,
        kText3 = 1203,
        kPassword = 1204,
        kLabel1 = 1210,  // the labels of 1200 to 1204
    };
    static constexpr std::uint16_t kSubRequestImage = 1;
    static constexpr std::uint16_t kSubImageEnd = 3;
    static constexpr std::uint16_t kSubExchange = 20;
    static constexpr std::uint16_t kSubExchangeResult = 21;
    static constexpr int kPageSettle = 0, kPageRecords = 1, kPageExchange = 2;

    explicit CDlgBeanExchange(win32::IClock& clock = win32::SystemClock(), QWidget* parent = nullptr);

    // Remembers the user's face id and the connection, listens to the connection and shows
    // the settlement page.
    void Attach(ILobbyConnection* connection);
    // The labels of the five exchange fields, the exchange's name and the least bank gold
    // that allows it.
    void SetExchangeTexts(const std::array<std::string, 5>& labels, const std::string& name, std::int64_t minimum);
    // A transfer record for the records page (the dialog keeps a copy).
    void AddTransferRecord(const TransferListRecord& record);

    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;

    int GetPage() const { return m_cbPage; }
    void ShowPage(int page);
    CRecordListCtrl* RecordList() const { return m_listRecord; }
    CFixedImageTabCtrl* TabCtrl() const { return m_tab; }
    bool RecordsLoaded() const { return m_bRecordsLoaded; }
    const Kavrel::CSkinImage& VerifyImage() const { return m_Image; }
    CVerifyImageBuffer& VerifyBuffer() { return m_verify; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    void OnOK() override;
    void OnConnected() override;
    void OnPaint(QPainter& painter) override;

private:
    void OnRefresh();
    void OnRequestImage();
    void LoadRecords();
    void OnExchange();
    // Tells the check's message and puts the cursor into the edit.
    void Refuse(const std::string& text, int edit);

    std::uint8_t m_cbPage = kPageSettle;
    bool m_bRecordsLoaded = false;
    std::uint64_t m_dwLastRecordsMs = 0;
    CVerifyImageBuffer m_verify;
    Kavrel::CSkinImage m_Image;
    std::array<std::string, 5> m_strLabel;
    std::string m_strExchangeName;
    std::uint16_t m_wFaceID = 0;
    std::int64_t m_lExchangeMin = 0;
    CFixedImageTabCtrl* m_tab = nullptr;
    CRecordListCtrl* m_listRecord = nullptr;
    std::vector<std::unique_ptr<TransferListRecord>> m_transfers;
};
