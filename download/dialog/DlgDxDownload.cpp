#include "download/dialog/DlgDxDownload.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "download/DxDownloadModel.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Profile.h"

namespace {

QString Text(const std::string& gbk) { return QString::fromStdString(win32::GbkToUtf8(gbk)); }

const QColor kTextColour(200, 211, 224);

}  // namespace

// Receives the manager's posted messages on the GUI thread and hands them to the dialog.
class CDlgDxDownload::CMessageWindow : public win32::CWindow {
public:
    explicit CMessageWindow(CDlgDxDownload& dialog) : m_dialog(dialog) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_DOWNLOAD_START:
            m_dialog.OnDownLoadStart(lParam);
            return 0;
        case WM_DOWNLOAD_PROGRESS:
            m_dialog.OnDownLoadProgress(lParam);
            return 0;
        case WM_DOWNLOAD_END:
            m_dialog.OnDownLoadEnd(wParam, lParam);
            return 0;
        case WM_DOWNLOAD_SHOW_UI:
            return 0;
        default:
            return CWindow::WindowProc(message, wParam, lParam);
        }
    }

private:
    CDlgDxDownload& m_dialog;
};

void CPngButton::SetImage(const QImage& strip)
{
    m_strip = strip;
    if (!strip.isNull())
        resize(strip.width() / m_frameCount, strip.height());
    update();
}

int CPngButton::CurrentFrame() const
{
    if (!isEnabled())
        return 3;
    if (isDown())
        return 2;
    return m_hover ? 1 : 0;
}

void CPngButton::paintEvent(QPaintEvent*)
{
    if (m_strip.isNull())
        return;
    QPainter painter(this);
    const int frameWidth = m_strip.width() / m_frameCount;
    painter.drawImage(QPoint(0, 0), m_strip, QRect(frameWidth * CurrentFrame(), 0, frameWidth, m_strip.height()));
}

CDlgDxDownload::CDlgDxDownload(QWidget* parent, win32::IClock& clock, MessageSink messages)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      m_DownLoadManager(clock),
      m_pClock(&clock),
      m_Messages(std::move(messages))
{
    m_dwStartTick = static_cast<DWORD>(m_pClock->NowMs());
    resize(580, 210);
    m_pOk = new CPngButton(this);
    m_pCancel = new CPngButton(this);
    m_pOk->move(386, 170);
    m_pCancel->move(480, 170);
    // No page explains the runtime here: the runtime is not needed on this system.
    connect(m_pCancel, &QAbstractButton::clicked, this, [this] { reject(); });
    m_pWindow = std::make_unique<CMessageWindow>(*this);
    m_pWindow->Create();
    m_DownLoadManager.SetNotifyWindow(m_pWindow->GetSafeHwnd());
}

CDlgDxDownload::~CDlgDxDownload()
{
    m_DownLoadManager.DeleteAllMissions();
    m_DownLoadManager.SetNotifyWindow(nullptr);
    if (m_pWindow)
        m_pWindow->DestroyWindow();
}

void CDlgDxDownload::ShowMessage(const std::string& text)
{
    if (m_Messages)
        m_Messages(text);
    else
        QMessageBox::information(this, Text("提示信息"), Text(text));
}

QImage CDlgDxDownload::LoadImage(const char* name)
{
    QImage image(QString::fromStdString(win32::ProgramFolderPath() + "/Res/DxDownload/" + name));
    if (image.isNull()) {
        char text[300];
        std::snprintf(text, sizeof text, "加载图片%s失败！", name);
        ShowMessage(text);
    }
    return image;
}

bool CDlgDxDownload::OnInitDialog()
{
    setWindowTitle(Text("下载Direct3D"));
    m_pOk->SetFrameCount(4);
    m_pCancel->SetFrameCount(4);
    m_ImageBack = LoadImage("DxDownloadBack.png");
    m_ImagePro = LoadImage("DxDownloadPro.png");
    m_ImageOk = LoadImage("DxDownloadOk.png");
    m_ImageCancel = LoadImage("DxDownloadCancle.png");
    m_pOk->SetImage(m_ImageOk);
    m_pCancel->SetImage(m_ImageCancel);

    char server[261] = {};
    win32::GetPrivateProfileStringA("Download", "ServerIP", "", server, sizeof server, "GameClient.INI");
    const tagDownLoadTask task = BuildDxDownLoadTask(win32::Utf8ToGbk(m_DownLoadManager.GetInstallSettings().programFolder), server);
    m_DownLoadManager.SetSink(this);
    m_DownLoadManager.StartMission(0, &task, 0, 0);
    return true;
}

void CDlgDxDownload::OnDownLoadStart(LPARAM lParam)
{
    CDownLoadMission* mission = m_DownLoadManager.FindMission(lParam);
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
    m_fProgress = total ? static_cast<float>(mission->GetThread().GetDoneBytes()) / static_cast<float>(total) : 0;
    m_dwSpeed = mission->GetThread().GetSpeed();
    update(QRect(35, 106, 519 - 35, 169 - 106));
}

void CDlgDxDownload::OnDownLoadEnd(WPARAM wParam, LPARAM lParam)
{
    CDownLoadMission* mission = m_DownLoadManager.FindMission(lParam);
    if (mission) {
        const std::string note = mission->GetInstallNote();
        if (!note.empty()) {
            ShowMessage(note);
        } else if (wParam == 0) {
            char text[400];
            std::snprintf(text, sizeof text, "%s下载失败，请检查你的网络连接是否正常！", mission->GetTask().szFileName);
            ShowMessage(text);
        }
    }
    if (mission == m_pMission)
        m_pMission = nullptr;
    m_DownLoadManager.RetireMission(mission);
}

void CDlgDxDownload::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_ImageBack.isNull())
        painter.drawImage(rect(), m_ImageBack);
    else
        painter.fillRect(rect(), QColor(47, 82, 140));
    const int bar = DxProgressBarWidth(m_fProgress);
    if (bar > 0 && !m_ImagePro.isNull())
        painter.drawImage(QPoint(45, 106), m_ImagePro, QRect(0, 0, bar, 17));

    painter.setPen(kTextColour);
    painter.drawText(QRect(57, 50, 529 - 57, 20), Qt::TextWordWrap,
                     Text("你的系统未安装Direct3D加速，无法运行游戏，正在为你下载..."));
    painter.drawText(QRect(57, 70, 529 - 57, 20), Qt::TextWordWrap,
                     Text("安装完成后需要重新启动计算机，才能正常游戏！"));
    char speed[64];
    std::snprintf(speed, sizeof speed, "当前速度：%d kb/s", static_cast<int>(m_dwSpeed));
    painter.drawText(QPoint(57, 145), Text(speed));
    if (m_pMission && m_dwSpeed > 0) {
        const DWORD elapsed = static_cast<DWORD>(m_pClock->NowMs()) - m_dwStartTick;
        const std::string line = RemainingTimeLine(m_pMission->GetThread().GetDoneBytes(),
                                                   m_pMission->GetThread().GetTotalBytes(), elapsed);
        if (!line.empty())
            painter.drawText(QPoint(57, 163), Text(line));
    }
}

void CDlgDxDownload::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}
