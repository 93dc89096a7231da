// The skin attributes: the colours, font and pictures every skinned window is drawn with,
// read from the skin's record file ("SkinAttribute.ini" in the skin folder), and the one
// style sheet ("Kavrel.qss" in the same folder) that turns them into the look of every
// dialog and control. No dialog styles itself.
//
// Record file: [Colors] entries are "#RRGGBB"; [Font] Face (GBK) and Size (points);
// [Images] name picture files of the skin folder. A missing file or entry keeps the
// default below. The style sheet names values as @Name@ (a colour as #rrggbb, a picture as
// its path, FontFace, FontSize).
#pragma once

#include <map>
#include <string>

#include "platform/win32/WinTypes.h"

class QImage;

namespace Kavrel {

// A record file of skin values (program text in, program text out).
class CSkinRecordFile {
public:
    CSkinRecordFile() = default;
    // The skin folder (native path) whose "SkinAttribute.ini" is read; false when there is
    // no such file (every value then takes its default).
    bool Open(const std::string& skinFolder);
    const std::string& Folder() const { return m_folder; }
    std::string GetString(const char* section, const char* key, const char* fallback) const;
    int GetInt(const char* section, const char* key, int fallback) const;
    // "#RRGGBB" (or "R,G,B") as a colour; `fallback` when missing or malformed.
    COLORREF GetColor(const char* section, const char* key, COLORREF fallback) const;

private:
    std::string m_folder;
    std::string m_file;  // program text, for the profile reader
};

struct CSkinAttribute {
    COLORREF m_crBackground = RGB(0xF4, 0xF7, 0xFB);     // dialog body
    COLORREF m_crText = RGB(0x1E, 0x2A, 0x38);           // text on the body
    COLORREF m_crCaptionBack = RGB(0x2F, 0x6E, 0xBA);    // caption band
    COLORREF m_crCaptionText = RGB(0xFF, 0xFF, 0xFF);
    COLORREF m_crBorder = RGB(0x4A, 0x7F, 0xC0);         // the dialog's frame
    COLORREF m_crControlBack = RGB(0xFF, 0xFF, 0xFF);    // edits and lists
    COLORREF m_crControlText = RGB(0x1E, 0x2A, 0x38);
    COLORREF m_crControlBorder = RGB(0xA8, 0xBC, 0xD4);
    COLORREF m_crHighlight = RGB(0x3D, 0x7D, 0xCA);      // selection
    COLORREF m_crHighlightText = RGB(0xFF, 0xFF, 0xFF);
    COLORREF m_crButtonText = RGB(0x1E, 0x2A, 0x38);
    COLORREF m_crDisabledText = RGB(0x9A, 0xA5, 0xB1);
    COLORREF m_crLink = RGB(0x15, 0x65, 0xC0);
    COLORREF m_crLinkHover = RGB(0xE0, 0x6C, 0x00);
    std::string m_strFontFace = "宋体";  // GBK; mapped to an installed CJK font
    int m_nFontSize = 9;                 // points

    // Pictures of the skin folder (native paths; empty when the skin has none).
    std::string m_strButtonImage;  // four states side by side: normal, hover, pressed, disabled
    std::string m_strCloseImage;   // the caption's close button, four states likewise
    std::string m_strFolder;

    // Reads the attributes and applies the style sheet to the application (when widgets
    // exist): now, or with `applyNow` false when EnsureStyleSheet is first called. True
    // when the record file was read.
    bool LoadSkinAttribute(const CSkinRecordFile& record, bool applyNow = true);
    // The style sheet of the skin folder with the attributes filled in; empty when the
    // folder has none.
    std::string StyleSheet() const;
    // Every value by its name in the style sheet.
    std::map<std::string, std::string> Values() const;
};

// The attributes in force (one for the process).
CSkinAttribute& SkinAttribute();

// Where skinned windows find the shared attribute record, as the dialogs of the lobby name
// it.
struct CSkinWndObject {
    static inline CSkinAttribute& m_SkinAttribute = SkinAttribute();
};

// Puts the style sheet of the attributes in force on the application; false when there is
// no widget application or no style sheet.
bool ApplyStyleSheet();

// Applies the style sheet when a load left it for later. Skinned windows call it when they
// are made; a program that put it off (applying it starts the toolkit's font database)
// calls it when it has time.
void EnsureStyleSheet();

}  // namespace Kavrel
