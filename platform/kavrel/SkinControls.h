// The skinned controls. Each is the Qt widget itself, made by its dialog from the dialog's
// template and bound to the dialog's member pointer with DDX_Control; its look comes from
// the skin's style sheet. Texts are program text (GBK).
#pragma once

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kavrel/SkinImage.h"
#include "platform/win32/WinTypes.h"

class QMovie;
class QPainter;

namespace Kavrel {

// A push button. With a picture of four states side by side (normal, hover, pressed,
// disabled) it draws the state's quarter, stretched with its 4-pixel edges kept, and its
// text over it; without one, the skin's button picture, else the style sheet's look.
// Over it, as the lobby's GUI draws its buttons: the keyboard's mark (a thin frame inside
// its edge) while Tab has brought the keyboard to it, and the default look (its edge
// doubled in a dark blue) while it is the button Return presses (ReturnButton).
class CSkinButton : public QPushButton {
public:
    explicit CSkinButton(QWidget* parent = nullptr);
    bool SetButtonImage(const char* gbkPath);
    void SetButtonImage(const QImage& strip);
    void SetWindowText(const char* gbk);
    std::string GetWindowText() const;
    void SetTextColor(COLORREF colour);
    // The state drawn now: 0 normal, 1 hover, 2 pressed, 3 disabled.
    int DrawState() const;
    // Whether the keyboard came to the button by Tab (or Shift+Tab) and is still there: the
    // mark shows. A click on it takes the mark away.
    bool Marked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void DrawMarks(QPainter& painter) const;

    QImage m_strip;
    bool m_hasTextColor = false;
    COLORREF m_textColor = 0;
    bool m_marked = false;
};

// The button Return presses in `window` (a dialog) now, or null: the button that has the
// keyboard while its mark shows, else the window's default button (shown, enabled); none
// while the keyboard is in a box that takes Return itself (a multi-line box, for its new
// lines). A button only clicked is never pressed by Return: nothing shows that it would be.
QPushButton* ReturnButton(QWidget* window);

// A one-line edit; `password` hides what is typed.
class CSkinEdit : public QLineEdit {
public:
    explicit CSkinEdit(QWidget* parent = nullptr, bool password = false);
    void SetWindowText(const char* gbk);
    std::string GetWindowText() const;
    // At most `bytes` bytes of program text (a double-byte character counts two).
    void LimitText(int bytes);
    int GetLimitText() const { return m_limit; }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    // Runs when typing or pasting meets the limit: what went beyond it was not taken.
    std::function<void()> onLimit;

private:
    void ReachedLimit();
    int m_limit = 0;
};

// A rich edit for chat and messages: coloured strings and pictures appended at the end; an
// animated GIF keeps playing, and pictures are kept in a saved file. The appending,
// clearing, saving and loading calls are virtual, so a component that is handed a rich edit
// (the chat message proxy of the shared-services library) reaches the one behind the pointer.
class CSkinRichEdit : public QTextEdit {
public:
    explicit CSkinRichEdit(QWidget* parent = nullptr);
    // Appends `gbk` in `colour` (0x00BBGGRR); line breaks in the text are kept.
    virtual bool InsertString(const char* gbk, COLORREF colour);
    // Appends a picture, or the picture of a file (animated when it moves).
    virtual bool InsertImage(const QImage& image);
    virtual bool InsertImage(const char* gbkPath);
    virtual bool CleanScreen();
    // The content to and from a file (HTML, UTF-8, pictures included).
    virtual bool SaveMessage(const char* gbkPath);
    virtual bool LoadMessage(const char* gbkPath);
    void SetBackgroundColor(COLORREF colour);
    std::string GetWindowText() const;
    void SetWindowText(const char* gbk);
    int GetImageCount() const { return m_images; }

protected:
    // The pictures of a loaded file: bitmaps kept inside it, picture files from the disk.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void AnimateIfMoving(const QString& file, const QUrl& url);

    int m_images = 0;
    QHash<QString, QMovie*> m_movies;  // one per picture file; null for a still one
};

// A report-style list: columns, rows of texts, a word of item data per row.
class CSkinListCtrl : public QTreeWidget {
public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    int InsertColumn(int column, const char* gbkTitle, int width, int align = 0 /*0 left, 1 right, 2 centre*/);
    int GetColumnCount() const { return columnCount(); }
    // Inserts a row at `index` (clamped to the end) with the text of column 0; its index.
    int InsertItem(int index, const char* gbkText);
    bool SetItemText(int row, int column, const char* gbkText);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, std::uintptr_t data);
    std::uintptr_t GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }
    int GetItemCount() const { return topLevelItemCount(); }
    // The selected row, or -1.
    int GetSelectionMark() const;
    void SetSelectionMark(int row);
    // Sorts the rows with `compare(data1, data2, param)` (negative: first before second).
    void SortItems(const std::function<int(std::uintptr_t, std::uintptr_t, std::uintptr_t)>& compare, std::uintptr_t param);
    void SetTextColor(COLORREF colour);
    void SetBkColor(COLORREF colour);
    // A click on a column's header; a double click on a row.
    std::function<void(int column)> onColumnClick;
    std::function<void(int row)> onItemDoubleClick;
};

// A drop-down list of texts.
class CSkinComboBox : public QComboBox {
public:
    explicit CSkinComboBox(QWidget* parent = nullptr);
    int AddString(const char* gbk);
    int GetCurSel() const { return currentIndex(); }
    void SetCurSel(int index) { setCurrentIndex(index); }
    int GetCount() const { return count(); }
    std::string GetLBText(int index) const;
    void ResetContent() { clear(); }
};

// A row of tabs. The owner hears of the user's choice through `onSelChange`; SetCurSel
// chooses a tab without telling it, as on the original platform.
class CSkinTabCtrl : public QTabBar {
public:
    explicit CSkinTabCtrl(QWidget* parent = nullptr);
    int InsertItem(int index, const char* gbkText);
    int GetItemCount() const { return count(); }
    int GetCurSel() const { return currentIndex(); }
    // Chooses a tab (none when out of range); the previous choice, or -1.
    int SetCurSel(int index);
    std::string GetItemText(int index) const;
    QRect GetItemRect(int index) const { return tabRect(index); }
    // Every tab takes this size (an empty size: each tab as wide as its text).
    void SetItemSize(QSize size);
    void DeleteAllItems();
    std::function<void()> onSelChange;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    QSize m_itemSize;
    bool m_choosing = false;
};

// A text that opens a web address (http or https only) or calls `onClick` when clicked.
class CSkinHyperLink : public QLabel {
public:
    explicit CSkinHyperLink(QWidget* parent = nullptr);
    void SetWindowText(const char* gbk);
    std::string GetWindowText() const;
    void SetHyperLinkUrl(const char* gbkUrl);
    const std::string& GetHyperLinkUrl() const { return m_url; }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string m_url;
};

// A picture control: draws its PNG picture (with alpha), or its skin image, stretched to
// the control.
class CSkinPicture : public QWidget {
public:
    explicit CSkinPicture(QWidget* parent = nullptr);
    bool LoadImage(const char* gbkPath);
    void SetImage(const QImage& image);
    const CPngImage& Image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPngImage m_image;
    QImage m_set;
};

// A pop-up menu of commands.
class CSkinMenu : public QMenu {
public:
    static constexpr UINT MF_STRING = 0x0000;
    static constexpr UINT MF_GRAYED = 0x0001;
    static constexpr UINT MF_DISABLED = 0x0002;
    static constexpr UINT MF_CHECKED = 0x0008;
    static constexpr UINT MF_BYPOSITION = 0x0400;
    static constexpr UINT MF_SEPARATOR = 0x0800;
    static constexpr UINT kNoItem = 0xFFFFFFFF;

    CSkinMenu();
    bool AppendMenu(UINT flags, UINT id = 0, const char* gbkText = nullptr);
    // The item operations, the item named by its command id or, with MF_BYPOSITION, by its
    // place. Removing: false when there is no such item. Enabling (MF_GRAYED or
    // MF_DISABLED in `flags` greys it) and checking (MF_CHECKED ticks it) return the item's
    // state before (MF_GRAYED, MF_CHECKED or 0), or kNoItem when there is no such item.
    bool RemoveMenu(UINT item, UINT flags);
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    int GetMenuItemCount() const { return static_cast<int>(actions().size()); }
    // Shows the menu at the screen position and waits for a choice: the command's id, 0
    // when none was chosen. A chosen command is also posted as WM_COMMAND to `owner` (when
    // it is a window) unless `returnOnly`.
    UINT TrackPopupMenu(int x, int y, HWND owner, bool returnOnly = false);
};

}  // namespace Kavrel
