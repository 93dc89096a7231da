// The Direct3D runtime download dialog: downloads "DX9Setup.Zip" from the first download
// server with a manager of its own, and shows an explanation, a progress bar, the speed and
// the remaining time. The install step then tells the user what to do on this system (the
// runtime is a Windows setup and is never run here). A skinned dialog without a caption,
// drawn with our own images from "Res/DxDownload" in the program folder and dragged by its
// body; its download reports arrive at its own window handle.
//
//   CDlgDxDownload dialog;
//   dialog.DoModal();   // or Create() and ShowWindow(SW_SHOW) for a modeless one
#pragma once

#include "download/DownLoadManager.h"
#include "platform/kavrel/SkinControls.h"
#include "platform/kavrel/SkinDialog.h"
#include "platform/kavrel/SkinImage.h"
#include "platform/win32/Clock.h"

// An image button whose strip holds four frames side by side: normal, hover, pressed,
// disabled.
class CPngButton : public Kavrel::CSkinButton {
public:
    explicit CPngButton(QWidget* parent = nullptr) : CSkinButton(parent) {}
    // Takes the strip and sizes the button to one frame, keeping its position.
    void SetImage(const QImage& strip);
    // The frame drawn now (0 normal, 1 hover, 2 pressed, 3 disabled).
    int CurrentFrame() const { return DrawState(); }
};

class CDlgDxDownload : public Kavrel::CSkinDialogEx, public IDownLoadSink {
public:
    static constexpr int kOkButton = 1205;
    static constexpr int kCancelButton = 1206;

    explicit CDlgDxDownload(QWidget* parent = nullptr, win32::IClock& clock = win32::SystemClock());
    ~CDlgDxDownload() override;

    bool OnGameDownLoaded(WORD) override { return false; }
    bool OnDownLoadEnded(bool) override { return false; }

    // The download messages, as the manager posts them to the dialog's handle.
    void OnDownLoadStart(LPARAM lParam);
    void OnDownLoadProgress(LPARAM lParam);
    void OnDownLoadEnd(WPARAM wParam, LPARAM lParam);

    // Install settings go to the manager before Create, which starts the download.
    CDownLoadManager& Manager() { return m_DownLoadManager; }
    float GetProgress() const { return m_fProgress; }
    DWORD GetSpeed() const { return m_dwSpeed; }
    CDownLoadMission* GetMission() const { return m_pMission; }
    // The buttons while the dialog exists, else null.
    CPngButton* OkButton() const;
    CPngButton* CancelButton() const;

protected:
    // Loads the images, builds the record and starts the download.
    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void LoadImage(Kavrel::CPngImage& image, const char* name);

    CDownLoadManager m_DownLoadManager;
    Kavrel::CPngImage m_ImageBack, m_ImagePro, m_ImageOk, m_ImageCancel;
    float m_fProgress = 0;
    DWORD m_dwSpeed = 0;
    CDownLoadMission* m_pMission = nullptr;
    DWORD m_dwStartTick = 0;
    win32::IClock* m_pClock;
};
