/*
 * Reads the skin list into records and applies a skin through ISkinGui. The implementation here
 * forwards to the Skarn GUI and to Ogre's resource groups. LoadSkinList parses the XML into
 * m_skins and registers each skin's button. LoadSkinImages first restores whatever an earlier skin
 * changed that this one leaves alone. Before it changes any image or property, it saves the look's
 * own value once, in m_ownImages or m_ownProperties. ShowOwnLook puts every saved value back. The
 * saved values persist from skin to skin, so each one is the value shown before any skin changed
 * it.
 */
#include "foundation/SkinList.h"

#include "foundation/DBCFile.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/SkarnWindow.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/NativePath.h"

#include <tinyxml.h>

#include <OGRE/OgreResourceGroupManager.h>

#include <algorithm>
#include <cstring>

namespace {

// The skin file is small; anything larger is no skin list.
constexpr std::size_t kMaxListBytes = 4u << 20;

std::string Attribute(const TiXmlElement* element, const char* name)
{
    // A missing attribute reads as "".
    const char* value = element->Attribute(name);
    return value != nullptr ? value : "";
}

int IntAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    // A missing or non-numeric attribute reads as 0, so a skin without an id gets id 0.
    return element->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : 0;
}

class CSkarnSkinGui final : public ISkinGui {
public:
    bool HasImage(const std::string& image) override { return Skarn::String2Image(image.c_str()) != nullptr; }

    bool LoadImage(const std::string& image, const std::vector<char>& bytes) override
    {
        Skarn::Image* target = Skarn::String2Image(image.c_str());
        return target != nullptr && target->loadfromfile_inmemory(bytes.data(), bytes.size());
    }

    bool CopyImage(const std::string& image, SkinPicture& picture) override
    {
        const Skarn::Image* source = Skarn::String2Image(image.c_str());
        return source != nullptr && source->ReadRgba(picture.rgba, picture.width, picture.height);
    }

    bool PutImage(const std::string& image, const SkinPicture& picture) override
    {
        Skarn::Image* target = Skarn::String2Image(image.c_str());
        return target != nullptr && target->StoreRgba(picture.rgba, picture.width, picture.height);
    }

    bool ReadGroupFile(const std::string& group, const std::string& file, std::vector<char>& bytes) override
    {
        auto* groups = Ogre::ResourceGroupManager::getSingletonPtr();
        if (groups == nullptr)
            return false;
        try {
            // Existence is checked first, so a missing group or file returns false before
            // openResource is reached. Ogre exceptions are logged and also return false.
            if (!groups->resourceGroupExists(group) || !groups->resourceExists(group, file))
                return false;
            Ogre::DataStreamPtr stream = groups->openResource(file, group);
            bytes.resize(stream->size());
            // True only when the whole stream was read.
            return stream->read(bytes.data(), bytes.size()) == bytes.size();
        } catch (const Ogre::Exception& e) {
            Skarn::Logger::Instance().LogFormat("skin picture %s: %s", file.c_str(), e.getDescription().c_str());
            return false;
        }
    }

    bool SetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                           const std::string& value) override
    {
        Skarn::Window* target = Find(window, child);
        if (target == nullptr) {
            // The log names a descendant as "window/child", for example "Logon/Title".
            Skarn::Logger::Instance().LogFormat("skin: no window %s%s%s", window.c_str(), child.empty() ? "" : "/",
                                                child.c_str());
            return false;
        }
        return target->SetProperty(name, value);
    }

    bool GetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                           std::string& value) override
    {
        const Skarn::Window* target = Find(window, child);
        if (target == nullptr || !target->HasProperty(name))
            return false;
        value = target->GetProperty(name);
        return true;
    }

    void AddSkinButton(int id, const std::string& image) override
    {
        Skarn::CUIGroupInterface::Instance().FireUiEvent("ADD_SKIN_BTN", id, image.c_str());
    }

private:
    // The script window `window`, or its descendant `child` when not empty.
    static Skarn::Window* Find(const std::string& window, const std::string& child)
    {
        Skarn::Window* target = Skarn::getWindowSys()->GetWindow(window);
        // The child is looked up only when the window exists.
        return target != nullptr && !child.empty() ? target->GetGrandChild(child) : target;
    }
};

}  // namespace

std::unique_ptr<ISkinGui> CreateSkarnSkinGui() { return std::make_unique<CSkarnSkinGui>(); }

CSkinList::CSkinList(std::string skinFolder, ISkinGui* gui) : m_folder(std::move(skinFolder)), m_gui(gui) {}

bool CSkinList::LoadSkinList(const std::string& path)
{
    // Cleared first, so every failure below leaves the list empty.
    m_skins.clear();
    std::vector<char> data;
    if (!ReadDataFile(path, data) || data.size() > kMaxListBytes) {
        Skarn::Logger::Instance().LogFormat("skin list %s not read", path.c_str());
        return false;
    }
    // The terminating zero makes the buffer a C string for Parse.
    data.push_back('\0');
    // The list is GBK text, read byte by byte: TinyXML's UTF-8 steps would take GBK bytes
    // for the starts of longer characters and step over the list's end.
    TiXmlDocument document;
    document.Parse(data.data(), nullptr, TIXML_ENCODING_LEGACY);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr || std::strcmp(root->Value(), "skins") != 0) {
        Skarn::Logger::Instance().LogFormat("skin list %s: %s", path.c_str(),
                                            document.Error() ? document.ErrorDesc() : "no <skins> element");
        return false;
    }
    for (const TiXmlElement* element = root->FirstChildElement("skin"); element != nullptr;
         element = element->NextSiblingElement("skin")) {
        CSkinRecord skin;
        skin.id = IntAttribute(element, "id");
        skin.System = IntAttribute(element, "System");
        skin.name = Attribute(element, "name");
        skin.GroupName = Attribute(element, "GroupName");
        skin.btn = Attribute(element, "btn");
        // The duplicate check runs before the button step, so only the first skin with a given id
        // registers a button.
        if (m_skins.count(skin.id) != 0) {
            Skarn::Logger::Instance().LogFormat("skin list: skin %d given twice; the first is kept", skin.id);
            continue;
        }
        // The skin's button picture, when the GUI has an image for it.
        const std::string button = "BigBackRight:skin" + std::to_string(skin.id);
        // For id 3 the image is "BigBackRight:skin3". The button is added only when the GUI
        // already has that image and the picture loads into it.
        if (m_gui != nullptr && !skin.btn.empty() && m_gui->HasImage(button)) {
            std::vector<char> bytes;
            // A default record has System 0, so the button picture is read from the skin folder,
            // whatever the skin's own System value.
            if (ReadPicture(CSkinRecord{}, skin.btn, bytes) && m_gui->LoadImage(button, bytes))
                m_gui->AddSkinButton(skin.id, button);
        }
        if (const TiXmlElement* images = element->FirstChildElement("images")) {
            for (const TiXmlElement* image = images->FirstChildElement(); image != nullptr;
                 image = image->NextSiblingElement()) {
                // Every child element counts, whatever its tag. Both attributes must be present,
                // and a later entry with the same name replaces the earlier one.
                if (image->Attribute("name") != nullptr && image->Attribute("value") != nullptr)
                    skin.images[Attribute(image, "name")] = Attribute(image, "value");
            }
        }
        if (const TiXmlElement* props = element->FirstChildElement("Props")) {
            for (const TiXmlElement* prop = props->FirstChildElement(); prop != nullptr; prop = prop->NextSiblingElement()) {
                CSkinRecord::Props entry;
                entry.window = Attribute(prop, "name");
                entry.child = Attribute(prop, "child");
                // Every attribute other than name and child becomes a property to set, so a prop
                // holding only those two sets nothing.
                for (const TiXmlAttribute* a = prop->FirstAttribute(); a != nullptr; a = a->Next()) {
                    if (std::strcmp(a->Name(), "name") != 0 && std::strcmp(a->Name(), "child") != 0)
                        entry.values.emplace_back(a->Name(), a->Value());
                }
                skin.props.push_back(std::move(entry));
            }
        }
        // Pointers that FindSkin returns into this map stay valid until the next LoadSkinList
        // clears it.
        m_skins.emplace(skin.id, std::move(skin));
    }
    return true;
}

const CSkinRecord* CSkinList::FindSkin(int id) const
{
    auto it = m_skins.find(id);
    return it != m_skins.end() ? &it->second : nullptr;
}

bool CSkinList::ReadPicture(const CSkinRecord& skin, const std::string& file, std::vector<char>& bytes) const
{
    if (skin.System != 0) {
        // The file part of the value, from the engine's resource group.
        const std::size_t cut = FindLastPathSeparator(file);
        // Example: for a System skin, the value "pics/Back1.png" is read as "Back1.png" from the
        // group GroupName.
        const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
        return m_gui != nullptr && m_gui->ReadGroupFile(skin.GroupName, name, bytes);
    }
    // Otherwise the value is joined to the skin folder with "/".
    return ReadDataFile(m_folder + "/" + file, bytes);
}

bool CSkinList::LoadSkinImages(int id)
{
    const CSkinRecord* skin = FindSkin(id);
    if (skin == nullptr || m_gui == nullptr)
        return false;
    // Runs before anything is saved or changed. Images and properties of an earlier skin that this
    // skin leaves alone thus show the look's own again.
    PutOwnLookBack(skin);
    for (const auto& [image, file] : skin->images) {
        // Images the GUI does not know are skipped without a copy or a log.
        if (!m_gui->HasImage(image))
            continue;
        // The picture is copied before the first change. A later skin finds it already kept and
        // does not copy a skinned picture over it.
        KeepOwnImage(image);
        std::vector<char> bytes;
        if (ReadPicture(*skin, file, bytes) && m_gui->LoadImage(image, bytes))
            continue;
        Skarn::Logger::Instance().LogFormat("skin %d: picture %s of %s not loaded", id, file.c_str(), image.c_str());
        // Not another skin's picture, at least.
        if (auto own = m_ownImages.find(image); own != m_ownImages.end())
            m_gui->PutImage(image, own->second);
    }
    for (const CSkinRecord::Props& props : skin->props) {
        for (const auto& [name, value] : props.values) {
            // Properties follow the same order: the own value is kept before the property is first
            // set.
            KeepOwnProperty({props.window, props.child, name});
            m_gui->SetWindowProperty(props.window, props.child, name, value);
        }
    }
    // True once the skin exists, even when some pictures or properties failed.
    return true;
}

void CSkinList::ShowOwnLook()
{
    // PutOwnLookBack uses m_gui without a check, so the null case is handled here and in
    // LoadSkinImages.
    if (m_gui != nullptr)
        PutOwnLookBack(nullptr);
}

void CSkinList::PutOwnLookBack(const CSkinRecord* skin)
{
    // With no skin, every kept picture goes back. With a skin, only the pictures it does not list
    // go back.
    for (const auto& [image, picture] : m_ownImages)
        if (skin == nullptr || skin->images.count(image) == 0)
            m_gui->PutImage(image, picture);
    // sets is true when the skin has a prop entry for the same window and child that names the
    // same property.
    const auto sets = [skin](const PropertyKey& key) {
        if (skin == nullptr)
            return false;
        return std::any_of(skin->props.begin(), skin->props.end(), [&key](const CSkinRecord::Props& props) {
            return props.window == std::get<0>(key) && props.child == std::get<1>(key) &&
                   std::any_of(props.values.begin(), props.values.end(),
                               [&key](const auto& value) { return value.first == std::get<2>(key); });
        });
    };
    for (const auto& [key, value] : m_ownProperties)
        if (!sets(key))
            m_gui->SetWindowProperty(std::get<0>(key), std::get<1>(key), std::get<2>(key), value);
}

void CSkinList::KeepOwnImage(const std::string& image)
{
    // Only the first copy is kept. A failed copy keeps nothing, so PutOwnLookBack never restores
    // that image.
    if (m_ownImages.count(image) != 0)
        return;
    SkinPicture picture;
    if (m_gui->CopyImage(image, picture))
        m_ownImages.emplace(image, std::move(picture));
}

void CSkinList::KeepOwnProperty(const PropertyKey& key)
{
    // As with images, only the first value read is kept, and a failed read keeps nothing.
    if (m_ownProperties.count(key) != 0)
        return;
    std::string value;
    if (m_gui->GetWindowProperty(std::get<0>(key), std::get<1>(key), std::get<2>(key), value))
        m_ownProperties.emplace(key, std::move(value));
}
