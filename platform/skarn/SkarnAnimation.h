// The GUI's animations: numbered picture sequences of the look (the chat's emoticons
// among them), each on a page. Pages below 100 hold the emoticons every user may send;
// pages from 100 on hold animations kept for the program's own use.
//
// The look lists them in "Animations.txt" of the "UIResource" group, read when the GUI
// core starts; one animation a line, "#" starting a comment:
//
//   id page [image image ...]     the images ("imageset:image") are its frames, in order
//
// A line that is not two numbers and names is logged and skipped; an id listed twice
// keeps its first line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Skarn {

struct Animation {
    int id = 0;
    int page = 0;
    std::vector<std::string> frames;
};

class AnimationManager {
public:
    static AnimationManager& Instance();

    // Reads a list in the form above (UTF-8 text); the animations join those there are.
    void Load(std::string_view text);
    void Clear() { m_animations.clear(); }

    // The animations in the order of the list.
    const std::vector<Animation>& GetAnimations() const { return m_animations; }
    // The animation of that id, or null.
    const Animation* Find(int id) const;

private:
    AnimationManager() = default;
    std::vector<Animation> m_animations;
};

}  // namespace Skarn
