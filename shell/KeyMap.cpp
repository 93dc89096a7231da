/*
 * Translates a Qt key code into the OIS key code the GUI takes. Keys flagged with Qt's keypad bit
 * are looked up in the keypad table first. Letters, digits and function keys come by offset into
 * ordered arrays. The four modifiers are told left from right by the X key code, and every other
 * key is found by a linear scan of a pair table. Keys found nowhere map to KC_UNASSIGNED.
 */
#include "shell/KeyMap.h"

#include <OIS.h>
#include <Qt>

namespace {

// One Qt key and the OIS code it becomes; several Qt keys may share one OIS code.
struct KeyPair {
    int qt;
    OIS::KeyCode ois;
};

// Qt reports the character typed while OIS names the physical key, so shifted symbols map to their
// unshifted key: Qt::Key_Plus and Qt::Key_Equal both give KC_EQUALS, and Qt::Key_Exclam gives
// KC_1. Qt::Key_Backtab, which Shift+Tab produces, also becomes KC_TAB.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Escape, OIS::KC_ESCAPE},     {Qt::Key_Tab, OIS::KC_TAB},
    {Qt::Key_Backtab, OIS::KC_TAB},       {Qt::Key_Backspace, OIS::KC_BACK},
    {Qt::Key_Return, OIS::KC_RETURN},     {Qt::Key_Enter, OIS::KC_NUMPADENTER},
    {Qt::Key_Insert, OIS::KC_INSERT},     {Qt::Key_Delete, OIS::KC_DELETE},
    {Qt::Key_Pause, OIS::KC_PAUSE},       {Qt::Key_Print, OIS::KC_SYSRQ},
    {Qt::Key_Home, OIS::KC_HOME},         {Qt::Key_End, OIS::KC_END},
    {Qt::Key_Left, OIS::KC_LEFT},         {Qt::Key_Up, OIS::KC_UP},
    {Qt::Key_Right, OIS::KC_RIGHT},       {Qt::Key_Down, OIS::KC_DOWN},
    {Qt::Key_PageUp, OIS::KC_PGUP},       {Qt::Key_PageDown, OIS::KC_PGDOWN},
    {Qt::Key_Shift, OIS::KC_LSHIFT},      {Qt::Key_Control, OIS::KC_LCONTROL},
    {Qt::Key_Meta, OIS::KC_LWIN},         {Qt::Key_Alt, OIS::KC_LMENU},
    {Qt::Key_AltGr, OIS::KC_RMENU},       {Qt::Key_CapsLock, OIS::KC_CAPITAL},
    {Qt::Key_NumLock, OIS::KC_NUMLOCK},   {Qt::Key_ScrollLock, OIS::KC_SCROLL},
    {Qt::Key_Menu, OIS::KC_APPS},         {Qt::Key_Space, OIS::KC_SPACE},
    {Qt::Key_Minus, OIS::KC_MINUS},       {Qt::Key_Underscore, OIS::KC_MINUS},
    {Qt::Key_Equal, OIS::KC_EQUALS},      {Qt::Key_Plus, OIS::KC_EQUALS},
    {Qt::Key_BracketLeft, OIS::KC_LBRACKET},   {Qt::Key_BraceLeft, OIS::KC_LBRACKET},
    {Qt::Key_BracketRight, OIS::KC_RBRACKET},  {Qt::Key_BraceRight, OIS::KC_RBRACKET},
    {Qt::Key_Semicolon, OIS::KC_SEMICOLON},    {Qt::Key_Colon, OIS::KC_SEMICOLON},
    {Qt::Key_Apostrophe, OIS::KC_APOSTROPHE},  {Qt::Key_QuoteDbl, OIS::KC_APOSTROPHE},
    {Qt::Key_QuoteLeft, OIS::KC_GRAVE},        {Qt::Key_AsciiTilde, OIS::KC_GRAVE},
    {Qt::Key_Backslash, OIS::KC_BACKSLASH},    {Qt::Key_Bar, OIS::KC_BACKSLASH},
    {Qt::Key_Comma, OIS::KC_COMMA},       {Qt::Key_Less, OIS::KC_COMMA},
    {Qt::Key_Period, OIS::KC_PERIOD},     {Qt::Key_Greater, OIS::KC_PERIOD},
    {Qt::Key_Slash, OIS::KC_SLASH},       {Qt::Key_Question, OIS::KC_SLASH},
    {Qt::Key_Asterisk, OIS::KC_8},
    {Qt::Key_Exclam, OIS::KC_1},          {Qt::Key_At, OIS::KC_2},
    {Qt::Key_NumberSign, OIS::KC_3},      {Qt::Key_Dollar, OIS::KC_4},
    {Qt::Key_Percent, OIS::KC_5},         {Qt::Key_AsciiCircum, OIS::KC_6},
    {Qt::Key_Ampersand, OIS::KC_7},       {Qt::Key_ParenLeft, OIS::KC_9},
    {Qt::Key_ParenRight, OIS::KC_0},
};

// The keypad's keys, with Num Lock on and off (then the digits come as movement keys).
constexpr KeyPair kKeypad[] = {
    {Qt::Key_0, OIS::KC_NUMPAD0},      {Qt::Key_1, OIS::KC_NUMPAD1},       {Qt::Key_2, OIS::KC_NUMPAD2},
    {Qt::Key_3, OIS::KC_NUMPAD3},      {Qt::Key_4, OIS::KC_NUMPAD4},       {Qt::Key_5, OIS::KC_NUMPAD5},
    {Qt::Key_6, OIS::KC_NUMPAD6},      {Qt::Key_7, OIS::KC_NUMPAD7},       {Qt::Key_8, OIS::KC_NUMPAD8},
    {Qt::Key_9, OIS::KC_NUMPAD9},      {Qt::Key_Asterisk, OIS::KC_MULTIPLY}, {Qt::Key_Plus, OIS::KC_ADD},
    {Qt::Key_Minus, OIS::KC_SUBTRACT}, {Qt::Key_Slash, OIS::KC_DIVIDE},    {Qt::Key_Period, OIS::KC_DECIMAL},
    {Qt::Key_Comma, OIS::KC_DECIMAL},  {Qt::Key_Enter, OIS::KC_NUMPADENTER}, {Qt::Key_Equal, OIS::KC_NUMPADEQUALS},
    {Qt::Key_Insert, OIS::KC_NUMPAD0}, {Qt::Key_End, OIS::KC_NUMPAD1},     {Qt::Key_Down, OIS::KC_NUMPAD2},
    {Qt::Key_PageDown, OIS::KC_NUMPAD3}, {Qt::Key_Left, OIS::KC_NUMPAD4},  {Qt::Key_Clear, OIS::KC_NUMPAD5},
    {Qt::Key_Right, OIS::KC_NUMPAD6},  {Qt::Key_Home, OIS::KC_NUMPAD7},    {Qt::Key_Up, OIS::KC_NUMPAD8},
    {Qt::Key_PageUp, OIS::KC_NUMPAD9}, {Qt::Key_Delete, OIS::KC_DECIMAL},
};

// OIS codes follow key positions, not the alphabet, so letters need this table rather than
// arithmetic; it is indexed by qtKey - Qt::Key_A, so Qt::Key_C gives index 2, KC_C.
constexpr OIS::KeyCode kLetters[] = {
    OIS::KC_A, OIS::KC_B, OIS::KC_C, OIS::KC_D, OIS::KC_E, OIS::KC_F, OIS::KC_G, OIS::KC_H, OIS::KC_I,
    OIS::KC_J, OIS::KC_K, OIS::KC_L, OIS::KC_M, OIS::KC_N, OIS::KC_O, OIS::KC_P, OIS::KC_Q, OIS::KC_R,
    OIS::KC_S, OIS::KC_T, OIS::KC_U, OIS::KC_V, OIS::KC_W, OIS::KC_X, OIS::KC_Y, OIS::KC_Z,
};
// Indexed by qtKey - Qt::Key_0; Qt::Key_7 gives index 7, KC_7.
constexpr OIS::KeyCode kDigits[] = {OIS::KC_0, OIS::KC_1, OIS::KC_2, OIS::KC_3, OIS::KC_4,
                                    OIS::KC_5, OIS::KC_6, OIS::KC_7, OIS::KC_8, OIS::KC_9};
// Fifteen entries, one for each of Qt::Key_F1 to Qt::Key_F15, which the range test at the lookup
// relies on.
constexpr OIS::KeyCode kFunctions[] = {OIS::KC_F1, OIS::KC_F2,  OIS::KC_F3,  OIS::KC_F4,  OIS::KC_F5,
                                       OIS::KC_F6, OIS::KC_F7,  OIS::KC_F8,  OIS::KC_F9,  OIS::KC_F10,
                                       OIS::KC_F11, OIS::KC_F12, OIS::KC_F13, OIS::KC_F14, OIS::KC_F15};

// X key codes of the right-hand modifiers on a PC keyboard (evdev code + 8).
constexpr std::uint32_t kXRightShift = 62;
constexpr std::uint32_t kXRightControl = 105;
constexpr std::uint32_t kXRightAlt = 108;
constexpr std::uint32_t kXRightSuper = 134;

}  // namespace

int QtKeyToOisKey(int qtKey, std::uint32_t nativeScanCode)
{
    // The keypad bit sits on top of the key code, so it is tested and masked off, not compared.
    if ((qtKey & Qt::KeypadModifier) != 0) {
        const int key = qtKey & ~static_cast<int>(Qt::KeypadModifier);
        // With the bit set, keypad keys win over the main keys: keypad 7 gives KC_NUMPAD7 rather
        // than KC_7, and keypad Home (Num Lock off) gives KC_NUMPAD7 rather than KC_HOME.
        for (const auto& pair : kKeypad)
            if (pair.qt == key)
                return pair.ois;
        qtKey = key;  // Num Lock itself and keys the keypad shares with the rest
    }
    // Only reached for keys without the keypad bit, or keypad keys absent from kKeypad, so the
    // ranges below cannot turn a keypad digit into a main-row digit.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return kLetters[qtKey - Qt::Key_A];
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return kDigits[qtKey - Qt::Key_0];
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return kFunctions[qtKey - Qt::Key_F1];
    // A native code of 0, or any code other than the listed right-hand one, gives the left-hand
    // key; Qt::Key_AltGr has its own entry in kKeys.
    switch (qtKey) {
    case Qt::Key_Shift:
        return nativeScanCode == kXRightShift ? OIS::KC_RSHIFT : OIS::KC_LSHIFT;
    case Qt::Key_Control:
        return nativeScanCode == kXRightControl ? OIS::KC_RCONTROL : OIS::KC_LCONTROL;
    case Qt::Key_Alt:
        return nativeScanCode == kXRightAlt ? OIS::KC_RMENU : OIS::KC_LMENU;
    case Qt::Key_Meta:
        return nativeScanCode == kXRightSuper ? OIS::KC_RWIN : OIS::KC_LWIN;
    default:
        break;
    }
    // First match wins, so a Qt key listed twice takes its earlier entry; Qt::Key_Asterisk without
    // the keypad bit gives KC_8, the key Shift turns into "*".
    for (const auto& pair : kKeys)
        if (pair.qt == qtKey)
            return pair.ois;
    return OIS::KC_UNASSIGNED;
}
