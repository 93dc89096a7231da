// The verification dialog: shows a verification image that the lobby server sends in chunks
// (main 24) and asks the user to type its code.
#pragma once

#include <cstdint>

#include "lobby/dialogs/LobbyDialog.h"
#include "lobby/dialogs/VerifyImage.h"

class CDlgVerifyCode : public CLobbyDialog {
public:
    enum : int { kClose = 1148, kCode = 1149, kNewImage = 1151, kCodeLabel = 1152 };
    static constexpr std::uint16_t kMainCommand = 24;
    static constexpr std::uint16_t kSubRequestImage = 1;
    static constexpr std::uint16_t kSubImageChunk = 2;
    static constexpr std::uint16_t kSubImageEnd = 5;

    explicit CDlgVerifyCode(win32::IClock& clock = win32::SystemClock(), QWidget* parent = nullptr);

    // Listens to the connection (an image is asked for as soon as it is up), empties the
    // code and lets the user ask for a new image.
    void Attach(ILobbyConnection* connection);
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;

    const Kavrel::CSkinImage& VerifyImage() const { return m_Image; }
    const CVerifyImageBuffer& VerifyBuffer() const { return m_verify; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnPaint(QPainter& painter) override;

private:
    void OnNewImage();

    CVerifyImageBuffer m_verify;
    Kavrel::CSkinImage m_Image;
};
