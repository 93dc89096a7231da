#include "room/dialogs/RoomDialog.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWindow>

#include <cstring>

#include "foundation/WireRecord.h"

CRoomDialog::~CRoomDialog()
{
    if (m_notice != 0)
        Kavrel::WithdrawMessageBox(m_notice);
}

bool CRoomDialog::IsChecked(int id) const
{
    const auto* button = Item<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CRoomDialog::SetCheck(int id, bool checked)
{
    if (auto* button = Item<QAbstractButton>(id))
        button->setChecked(checked);
}

void CRoomDialog::EnableItem(int id, bool enable)
{
    if (QWidget* item = GetDlgItem(id))
        item->setEnabled(enable);
}

bool CRoomDialog::IsItemEnabled(int id) const
{
    const QWidget* item = GetDlgItem(id);
    return item != nullptr && item->isEnabled();
}

void CRoomDialog::FocusItem(int id)
{
    if (QWidget* item = GetDlgItem(id))
        item->setFocus();
}

void CRoomDialog::PlaceItem(int id, int x, int y, int width, int height)
{
    if (QWidget* item = GetDlgItem(id))
        item->setGeometry(x, y, width, height);
}

void CRoomDialog::ShowAndRaise()
{
    ShowWindow(Kavrel::SW_SHOW);
    raise();
    activateWindow();
}

unsigned ShowRoomNotice(const char* gbkText, unsigned seconds, QWidget* parent, std::function<void()> onClosed,
                        const std::string& key)
{
    Kavrel::tagMesssageBox box;
    box.bAutoClose = true;
    box.uSeconds = seconds;
    box.uStyle = Kavrel::MB_ICONINFORMATION;
    CopyWireText(box.szText, gbkText, std::strlen(gbkText));
    CopyWireText(box.szTitle, "提示信息", std::strlen("提示信息"));
    return Kavrel::AskMessageBox(box, [onClosed = std::move(onClosed)](int) { onClosed(); }, parent, key);
}

void CRoomDialog::ShowNotice(const char* gbkText)
{
    if (m_notice != 0)
        Kavrel::WithdrawMessageBox(m_notice);
    m_notice = ShowRoomNotice(gbkText, 3, IsWindow() ? this : nullptr, [this] { m_notice = 0; });
}

void CRoomDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr)
        windowHandle()->startSystemMove();
}
