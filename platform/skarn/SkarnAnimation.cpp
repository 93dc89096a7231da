#include "platform/skarn/SkarnAnimation.h"

#include "platform/skarn/Logger.h"

#include <sstream>

namespace Skarn {

AnimationManager& AnimationManager::Instance()
{
    static AnimationManager manager;
    return manager;
}

void AnimationManager::Load(std::string_view text)
{
    std::istringstream lines{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line);
        Animation animation;
        if (!(words >> animation.id >> animation.page)) {
            Logger::Instance().LogFormat("GUI: Animations.txt line %d is not an animation", number);
            continue;
        }
        for (std::string frame; words >> frame;)
            animation.frames.push_back(frame);
        if (Find(animation.id) == nullptr)
            m_animations.push_back(std::move(animation));
    }
}

const Animation* AnimationManager::Find(int id) const
{
    for (const Animation& animation : m_animations) {
        if (animation.id == id)
            return &animation;
    }
    return nullptr;
}

}  // namespace Skarn
