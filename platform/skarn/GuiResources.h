// What CEGUI reads and writes through us: files of resource groups, pictures and its log.
#pragma once

#include <CEGUI/ImageCodec.h>
#include <CEGUI/Logger.h>
#include <CEGUI/ResourceProvider.h>
#include <CEGUI/XMLParser.h>

#include <map>
#include <string>
#include <vector>

namespace Skarn {

struct ResourceLocation;

// Files by resource group: the 3D engine's groups when it runs, else the folders of the
// resource file's groups. A name must stay inside its group's locations: absolute names
// and ".." are refused. A font file is read once and its bytes shared while any font holds
// them, so every font made from the CJK font file shares one copy of it (read, not mapped:
// a file shortened under a mapping would raise SIGBUS).
class CGuiResourceProvider final : public CEGUI::ResourceProvider {
public:
    explicit CGuiResourceProvider(const std::vector<ResourceLocation>& headlessLocations);
    ~CGuiResourceProvider() override;

    void loadRawDataContainer(const CEGUI::String& filename, CEGUI::RawDataContainer& output,
                              const CEGUI::String& resourceGroup) override;
    void unloadRawDataContainer(CEGUI::RawDataContainer& data) override;
    size_t getResourceGroupFileNames(std::vector<CEGUI::String>& out, const CEGUI::String& pattern,
                                     const CEGUI::String& resourceGroup) override;

    // Whether the group holds a file of that name.
    bool Exists(const std::string& file, const std::string& group) const;
    // The whole file as bytes; throws as loadRawDataContainer does.
    std::string ReadAll(const CEGUI::String& filename, const CEGUI::String& resourceGroup);

private:
    std::string GroupOf(const CEGUI::String& group) const;
    std::string FindOnDisk(const std::string& file, const std::string& group) const;

    std::map<std::string, std::vector<std::string>> m_folders;  // headless: group -> folders
    struct SharedFont {
        std::vector<CEGUI::uint8> bytes;
        int users = 0;  // the fonts' containers that hold them
    };
    std::map<std::string, SharedFont> m_fonts;    // font files' bytes by path
    std::map<const void*, std::string> m_fontOf;  // a container's bytes: whose path
};

// Pictures for CEGUI (imageset textures): decoded by us into RGBA.
class CGuiImageCodec final : public CEGUI::ImageCodec {
public:
    CGuiImageCodec();
    CEGUI::Texture* load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result) override;
};

// The XML files CEGUI reads (scheme, looks, imagesets, fonts, layouts), parsed with expat.
// A handler may throw (an imageset whose picture is missing, a layout naming an unknown
// window type): parsing stops there and the exception goes on to the caller, with the
// parser freed; it never passes through the C parser's frames. Imagesets and layouts are
// checked whole first (well formed, nested as their schema has them, which CEGUI's
// handlers rely on): a faulty one is refused before the handler sees any of it.
class CGuiXmlParser final : public CEGUI::XMLParser {
public:
    CGuiXmlParser();
    void parseXML(CEGUI::XMLHandler& handler, const CEGUI::RawDataContainer& source,
                  const CEGUI::String& schemaName) override;

protected:
    bool initialiseImpl() override { return true; }
    void cleanupImpl() override {}
};

// CEGUI's log, into the GUI library's log ("Tarnwick.log", UTF-8). Errors and warnings
// always; the rest only at a detailed log level.
class CGuiLogger final : public CEGUI::Logger {
public:
    void logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level) override;
    void setLogFilename(const CEGUI::String&, bool) override {}
};

}  // namespace Skarn
