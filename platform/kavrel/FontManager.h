// The fonts of skinned windows: one font object per face, size and weight, made on first
// use and kept. The faces the dialogs name ("宋体", "黑体", "微软雅黑", ...) are Windows fonts;
// here they map to the installed CJK font.
#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <string>
#include <tuple>

namespace Kavrel {

class CFontManager {
public:
    static CFontManager& Instance();

    // A font of `gbkFace` at `pointSize` points and `weight` (400 normal, 700 bold).
    const QFont& GetFont(const char* gbkFace, int pointSize, int weight = 400);
    // A font whose characters are `pixelHeight` pixels high (CreateFont with a negative
    // height).
    const QFont& GetPixelFont(const char* gbkFace, int pixelHeight, int weight = 400);
    // The installed family that stands for a face.
    QString FamilyFor(const std::string& gbkFace) const;

private:
    using Key = std::tuple<std::string, int, int, bool>;
    std::map<Key, QFont> m_fonts;
};

}  // namespace Kavrel
