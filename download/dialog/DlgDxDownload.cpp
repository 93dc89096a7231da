/*
 * Runs the Direct3D runtime download dialog. The constructor builds it from a fixed template of
 * two image buttons. OnInitDialog loads the pictures, reads the download server from
 * "GameClient.INI" and starts one mission on the dialog's own manager. The manager's messages come
 * through WindowProc to the three OnDownLoad handlers. Those handlers keep the progress, the speed
 * and the shown mission, and OnPaint draws from them.
 */
#include "download/dialog/DlgDxDownload.h"

#include <QPainter>

#include <cstdio>

#include "download/DxDownloadModel.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Profile.h"

namespace {

const QColor kTextColour(200, 211, 224);

const char* const kExplanation =
    "游戏大厅在本系统上通过OpenGL显示3D画面，不需要Direct3D运行库。"
    "若大厅无法显示，请为显卡安装OpenGL驱动（如Mesa）后重新启动游戏大厅。";

// 580 by 210 pixels, the size of the background picture; the buttons sit at its lower right
// and take the size of one frame of their pictures.
Kavrel::DlgTemplate DxDownloadTemplate()
{
    Kavrel::DlgTemplate dialog;
    dialog.cx = 387;
    dialog.cy = 140;
    dialog.title = "下载Direct3D";
    dialog.style = 0;
    dialog.items = {
        {CDlgDxDownload::kOkButton, Kavrel::ControlKind::Button, 257, 113, 56, 20, "",
         &Kavrel::CreateControl<CPngButton>},
        {CDlgDxDownload::kCancelButton, Kavrel::ControlKind::Button, 320, 113, 56, 20, "",
         &Kavrel::CreateControl<CPngButton>},
    };
    return dialog;
}

}  // namespace

void CPngButton::SetImage(const QImage& strip)
{
    SetButtonImage(strip);
    if (!strip.isNull())
        resize(strip.width() / 4, strip.height());
}

CDlgDxDownload::CDlgDxDownload(QWidget* parent, win32::IClock& clock)
    : CSkinDialogEx(DxDownloadTemplate(), parent), m_DownLoadManager(clock), m_pClock(&clock)
{
    MoveByBody();
    // This is a first start time so that OnPaint has a base. OnDownLoadStart resets it when the
    // shown mission really begins.
    m_dwStartTick = static_cast<DWORD>(m_pClock->NowMs());
    // No outside page explains the runtime: what the user needs to know here is short.
    OnCommand(kOkButton, [this] { Kavrel::ShowMessageBox(kExplanation, Kavrel::MB_ICONINFORMATION, 0, this); });
    OnCommand(kCancelButton, [this] { OnCancel(); });
}

CDlgDxDownload::~CDlgDxDownload()
{
    // The missions are dropped and the notify window is cleared before the manager member itself
    // is destroyed.
    m_DownLoadManager.DeleteAllMissions();
    m_DownLoadManager.SetNotifyWindow(nullptr);
}

CPngButton* CDlgDxDownload::OkButton() const { return dynamic_cast<CPngButton*>(GetDlgItem(kOkButton)); }

CPngButton* CDlgDxDownload::CancelButton() const { return dynamic_cast<CPngButton*>(GetDlgItem(kCancelButton)); }

void CDlgDxDownload::LoadImage(Kavrel::CPngImage& image, const char* name)
{
    // The program folder's path is turned from UTF-8 to GBK before the resource path is joined to
    // it.
    const std::string path = win32::Utf8ToGbk(win32::ProgramFolderPath()) + "/Res/DxDownload/" + name;
    if (image.LoadImage(path.c_str()))
        return;
    char text[300];
    // snprintf cuts the message at 300 bytes, ending with a zero.
    std::snprintf(text, sizeof text, "加载图片%s失败！", name);
    Kavrel::ShowMessageBox(text, Kavrel::MB_ICONINFORMATION, 0, this);
}

bool CDlgDxDownload::OnInitDialog()
{
    CSkinDialogEx::OnInitDialog();
    LoadImage(m_ImageBack, "DxDownloadBack.png");
    LoadImage(m_ImagePro, "DxDownloadPro.png");
    LoadImage(m_ImageOk, "DxDownloadOk.png");
    LoadImage(m_ImageCancel, "DxDownloadCancle.png");
    if (CPngButton* ok = OkButton())
        ok->SetImage(m_ImageOk.GetImage());
    if (CPngButton* cancel = CancelButton())
        cancel->SetImage(m_ImageCancel.GetImage());

    // The buffer is zeroed. A missing key gives the empty default, so the task is then built with
    // an empty server.
    char server[261] = {};
    win32::GetPrivateProfileStringA("Download", "ServerIP", "", server, sizeof server, "GameClient.INI");
    const tagDownLoadTask task =
        BuildDxDownLoadTask(win32::Utf8ToGbk(m_DownLoadManager.GetInstallSettings().programFolder), server);
    m_DownLoadManager.SetNotifyWindow(GetSafeHwnd());
    m_DownLoadManager.SetSink(this);
    m_DownLoadManager.StartMission(0, &task, 0, 0);
    return true;
}

LRESULT CDlgDxDownload::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Download reports are handled here and answered with 0. WM_DOWNLOAD_SHOW_UI is swallowed, and
    // every other message goes to the skinned dialog.
    case WM_DOWNLOAD_START:
        OnDownLoadStart(lParam);
        return 0;
    case WM_DOWNLOAD_PROGRESS:
        OnDownLoadProgress(lParam);
        return 0;
    case WM_DOWNLOAD_END:
        OnDownLoadEnd(wParam, lParam);
        return 0;
    case WM_DOWNLOAD_SHOW_UI:
        return 0;
    default:
        return CSkinDialogEx::WindowProc(message, wParam, lParam);
    }
}

void CDlgDxDownload::OnDownLoadStart(LPARAM lParam)
{
    CDownLoadMission* mission = m_DownLoadManager.FindMission(lParam);
    // Missions whose task has cbShowUI zero are ignored. Only a shown mission becomes m_pMission,
    // and its start restarts the clock that the remaining time is measured from.
    if (!mission || mission->GetTask().cbShowUI == 0)
        return;
    m_pMission = mission;
    m_dwStartTick = static_cast<DWORD>(m_pClock->NowMs());
}

void CDlgDxDownload::OnDownLoadProgress(LPARAM lParam)
{
    CDownLoadMission* mission = m_DownLoadManager.FindMission(lParam);
    if (!mission || mission->GetTask().cbShowUI == 0)
        return;
    const DWORD total = mission->GetThread().GetTotalBytes();
    // A total of zero gives zero progress instead of a division by zero. For example, 3,000,000 of
    // 12,000,000 bytes gives 0.25.
    m_fProgress = total ? static_cast<float>(mission->GetThread().GetDoneBytes()) / static_cast<float>(total) : 0;
    m_dwSpeed = mission->GetThread().GetSpeed();
    // The repainted rectangle spans x 35 to 519 and y 106 to 169. It covers the bar at y 106 (17
    // high) and the speed and time lines at y 145 and 163.
    InvalidateRect(QRect(35, 106, 519 - 35, 169 - 106));
}

void CDlgDxDownload::OnDownLoadEnd(WPARAM wParam, LPARAM lParam)
{
    CDownLoadMission* mission = m_DownLoadManager.FindMission(lParam);
    if (mission) {
        const std::string note = mission->GetInstallNote();
        // An install note takes the place of the failure message. With no note, wParam 0 reports a
        // failed download.
        if (!note.empty()) {
            Kavrel::ShowMessageBox(note.c_str(), Kavrel::MB_ICONINFORMATION, 0, this);
        } else if (wParam == 0) {
            char text[400];
            std::snprintf(text, sizeof text, "%s下载失败，请检查你的网络连接是否正常！", mission->GetTask().szFileName);
            Kavrel::ShowMessageBox(text, Kavrel::MB_ICONINFORMATION, 0, this);
        }
    }
    // The pointer is cleared before the manager retires the mission, so OnPaint no longer reads
    // it.
    if (mission == m_pMission)
        m_pMission = nullptr;
    m_DownLoadManager.RetireMission(mission);
}

void CDlgDxDownload::OnPaint(QPainter& painter)
{
    const QRect client(QPoint(0, 0), ClientRect().size());
    // The background is stretched over the whole client area. Without it, a plain colour fills the
    // area.
    if (!m_ImageBack.IsNull())
        m_ImageBack.DrawImage(painter, 0, 0, client.width(), client.height());
    else
        painter.fillRect(client, QColor(47, 82, 140));
    // The bar picture is drawn from its own top left corner, at the width derived from the
    // progress and 17 pixels high.
    const int bar = DxProgressBarWidth(m_fProgress);
    if (bar > 0 && !m_ImagePro.IsNull())
        m_ImagePro.DrawImage(painter, 45, 106, bar, 17, 0, 0);

    painter.setPen(kTextColour);
    painter.drawText(QRect(57, 50, 529 - 57, 20), Qt::TextWordWrap,
                     Kavrel::FromGbk("你的系统未安装Direct3D加速，无法运行游戏，正在为你下载..."));
    painter.drawText(QRect(57, 70, 529 - 57, 20), Qt::TextWordWrap,
                     Kavrel::FromGbk("安装完成后需要重新启动计算机，才能正常游戏！"));
    char speed[64];
    std::snprintf(speed, sizeof speed, "当前速度：%d kb/s", static_cast<int>(m_dwSpeed));
    painter.drawText(QPoint(57, 145), Kavrel::FromGbk(speed));
    // The remaining time is drawn only for a shown mission with a nonzero speed. The unsigned
    // subtraction keeps the elapsed time right across a wrap of the 32-bit tick.
    if (m_pMission && m_dwSpeed > 0) {
        const DWORD elapsed = static_cast<DWORD>(m_pClock->NowMs()) - m_dwStartTick;
        const std::string line = RemainingTimeLine(m_pMission->GetThread().GetDoneBytes(),
                                                   m_pMission->GetThread().GetTotalBytes(), elapsed);
        if (!line.empty())
            painter.drawText(QPoint(57, 163), Kavrel::FromGbk(line.c_str()));
    }
}

