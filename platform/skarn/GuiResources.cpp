/*
 * Gives CEGUI its files, XML parsing, picture decoding and logging, through OGRE's resource groups
 * or, when there is no OGRE resource manager, through plain folders listed per group. The resource
 * provider resolves a file within a group, refuses names that are not plain relative paths, and
 * reads each font file once per path, sharing its bytes among users by a count until the last
 * unload drops them. The XML parser drives expat over a whole buffer; for the two schemas it knows
 * it checks element nesting, parsing twice: first without the handler, then with it. The image
 * codec decodes into RGBA for the texture, and the logger drops some CEGUI messages before passing
 * the rest on.
 */
#include "platform/skarn/GuiResources.h"

#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"

#include <CEGUI/DataContainer.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/XMLAttributes.h>
#include <CEGUI/XMLHandler.h>

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <expat.h>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

namespace Skarn {

namespace {

// A name inside a group: relative, with plain components only.
bool IsPlainResourceName(const std::string& name)
{
    // Empty, absolute and backslash names fail at once; the loop then checks each part between
    // slashes. "a//b" has an empty part, "a/../b" has "..", and "dir/" ends in an empty part.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    // The `<=` lets a trailing slash yield one more, empty, part; after the last part `start`
    // becomes size + 1 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool IsFontFile(const std::string& name)
{
    // Only the last extension counts, in all-lower or all-upper case: "x.Ttf" is not taken for a
    // font and goes the general way.
    const std::string extension = std::filesystem::path(name).extension().string();
    return extension == ".ttf" || extension == ".ttc" || extension == ".otf" || extension == ".TTF" ||
           extension == ".TTC" || extension == ".OTF";
}

Ogre::ResourceGroupManager* Groups()
{
    return Ogre::ResourceGroupManager::getSingletonPtr();
}

// A font file's bytes, read whole; empty when it cannot be read. Read, not mapped: a file
// that another process shortens or rewrites in place (a patch) would raise SIGBUS through a
// mapping; here a shortened file gives only the bytes it still has.
std::vector<CEGUI::uint8> ReadFont(const std::string& path)
{
    std::vector<CEGUI::uint8> bytes;
    // O_CLOEXEC keeps the descriptor out of child processes; a directory or other non-regular file
    // gives empty bytes.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            close(fd);
        return bytes;
    }
    // The size is taken once from fstat: a file grown since is read only up to that size, and a
    // shortened one ends the loop when read returns 0.
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t held = 0;
    while (held < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + held, bytes.size() - held);
        // A read interrupted by a signal is retried; any other error or end of file stops with the
        // bytes held so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        held += static_cast<std::size_t>(got);
    }
    close(fd);
    bytes.resize(held);
    return bytes;
}

[[noreturn]] void Missing(const std::string& file, const std::string& group, const char* why)
{
    // The message reads "group: file: why".
    CEGUI_THROW(CEGUI::FileIOException(FromUtf8(group + ": " + file + ": " + why)));
}

}  // namespace

CGuiResourceProvider::CGuiResourceProvider(const std::vector<ResourceLocation>& headlessLocations)
{
    // Calls naming no group use this one, through GroupOf.
    d_defaultResourceGroup = "UIResource";
    // Only FileSystem locations are kept, and a group's folders are searched in the order given;
    // they are consulted only when OGRE's resource manager is absent.
    for (const ResourceLocation& location : headlessLocations)
        if (location.kind == "FileSystem")
            m_folders[location.group].push_back(location.location);
}

CGuiResourceProvider::~CGuiResourceProvider() = default;

std::string CGuiResourceProvider::GroupOf(const CEGUI::String& group) const
{
    return ToUtf8(group.empty() ? d_defaultResourceGroup : group);
}

std::string CGuiResourceProvider::FindOnDisk(const std::string& file, const std::string& group) const
{
    // With OGRE, a disk path exists only for a resource in a FileSystem archive, the first such
    // archive winning; a resource held only in other archive kinds gives empty, and callers then
    // read it through OGRE.
    if (Groups() != nullptr) {
        if (!Groups()->resourceGroupExists(group) || !Groups()->resourceExists(group, file))
            return {};
        Ogre::FileInfoListPtr found = Groups()->findResourceFileInfo(group, file);
        for (const Ogre::FileInfo& info : *found) {
            if (info.archive != nullptr && info.archive->getType() == "FileSystem")
                return info.archive->getName() + "/" + info.filename;
        }
        return {};
    }
    // Headless: the first folder of the group holding a regular file of that name wins.
    auto it = m_folders.find(group);
    if (it == m_folders.end())
        return {};
    for (const std::string& folder : it->second) {
        const std::string path = folder + "/" + file;
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return path;
    }
    return {};
}

bool CGuiResourceProvider::Exists(const std::string& file, const std::string& group) const
{
    // An unplain name never exists; otherwise OGRE's index answers when present, the folder search
    // when not.
    if (!IsPlainResourceName(file))
        return false;
    if (Groups() != nullptr)
        return Groups()->resourceGroupExists(group) && Groups()->resourceExists(group, file);
    return !FindOnDisk(file, group).empty();
}

void CGuiResourceProvider::loadRawDataContainer(const CEGUI::String& filename, CEGUI::RawDataContainer& output,
                                                const CEGUI::String& resourceGroup)
{
    const std::string file = ToUtf8(filename);
    const std::string group = GroupOf(resourceGroup);
    if (!IsPlainResourceName(file))
        Missing(file, group, "not a plain resource name");

    if (IsFontFile(file)) {
        // Read once and shared: the fonts of every size use the same bytes.
        const std::string path = FindOnDisk(file, group);
        if (!path.empty()) {
            // The entry is made on first use; zero users means no bytes are held yet, so they are
            // read now.
            SharedFont& font = m_fonts[path];
            if (font.users == 0)
                font.bytes = ReadFont(path);
            if (!font.bytes.empty()) {
                ++font.users;
                // Maps the data pointer back to its path so unloadRawDataContainer can tell shared
                // bytes from owned ones; the bytes are not reread while users remain, so the
                // pointer stays the same.
                m_fontOf[font.bytes.data()] = path;
                output.setData(font.bytes.data());
                output.setSize(font.bytes.size());
                return;
            }
            // An unreadable or empty font drops its entry and falls through to the general read
            // below, which may throw.
            m_fonts.erase(path);
        }
    }

    if (Groups() != nullptr) {
        Ogre::DataStreamPtr stream;
        try {
            stream = Groups()->openResource(file, group, nullptr, false);
        } catch (const Ogre::Exception& e) {
            // An OGRE exception becomes a FileIOException carrying OGRE's description.
            Missing(file, group, e.getDescription().c_str());
        }
        if (!stream)
            Missing(file, group, "not found");
        const std::size_t size = stream->size();
        // One byte more holds a terminating zero after the data, so text readers may treat it as a
        // C string; the size given excludes it. The container owns the array until it is released.
        auto* data = new CEGUI::uint8[size + 1];
        const std::size_t read = stream->read(data, size);
        // The stream may give fewer bytes than its size; the zero goes after what was actually
        // read.
        data[read] = 0;
        output.setData(data);
        output.setSize(read);
        return;
    }
    const std::string path = FindOnDisk(file, group);
    if (path.empty())
        Missing(file, group, "not found");
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    // tellg gives -1 on a failed stream; clamped to 0, a file that cannot be opened yields an
    // empty buffer rather than a huge allocation.
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
    in.seekg(0);
    auto* data = new CEGUI::uint8[size + 1];
    in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    const auto read = static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount()));
    data[read] = 0;
    output.setData(data);
    output.setSize(read);
}

std::string CGuiResourceProvider::ReadAll(const CEGUI::String& filename, const CEGUI::String& resourceGroup)
{
    CEGUI::RawDataContainer data;
    loadRawDataContainer(filename, data, resourceGroup);
    // The bytes are copied before the unload, so shared font bytes go back at once and the string
    // owns its copy.
    std::string bytes(reinterpret_cast<const char*>(data.getDataPtr()), data.getSize());
    unloadRawDataContainer(data);
    return bytes;
}

void CGuiResourceProvider::unloadRawDataContainer(CEGUI::RawDataContainer& data)
{
    // Shared font bytes are found by their pointer; the last user erases both map entries. The
    // container is emptied so its own release never frees the shared bytes.
    auto it = m_fontOf.find(data.getDataPtr());
    if (it != m_fontOf.end()) {
        SharedFont& font = m_fonts[it->second];
        if (--font.users == 0) {
            m_fonts.erase(it->second);
            m_fontOf.erase(it);
        }
        data.setData(nullptr);
        data.setSize(0);
        return;
    }
    // Everything else was allocated by loadRawDataContainer and is freed by the container.
    data.release();
}

size_t CGuiResourceProvider::getResourceGroupFileNames(std::vector<CEGUI::String>& out, const CEGUI::String& pattern,
                                                       const CEGUI::String& resourceGroup)
{
    // Names are appended to `out` without clearing it; the count is only what this call adds.
    const std::string group = GroupOf(resourceGroup);
    const std::string wanted = ToUtf8(pattern);
    std::size_t count = 0;
    if (Groups() != nullptr) {
        if (!Groups()->resourceGroupExists(group))
            return 0;
        // With OGRE the pattern is matched by OGRE's own wildcard search.
        Ogre::StringVectorPtr names = Groups()->findResourceNames(group, wanted);
        for (const std::string& name : *names) {
            out.push_back(FromUtf8(name));
            ++count;
        }
        return count;
    }
    auto it = m_folders.find(group);
    if (it == m_folders.end())
        return 0;
    for (const std::string& folder : it->second) {
        std::error_code error;
        // Headless: each folder is listed without descending, and names are matched by fnmatch; a
        // folder that cannot be opened adds nothing. A name present in two folders is listed
        // twice.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && fnmatch(wanted.c_str(), name.c_str(), 0) == 0) {
                out.push_back(FromUtf8(name));
                ++count;
            }
        }
    }
    return count;
}

namespace {

// Where each element of a schema may stand: the elements its parent may be ("" for the
// document's root). CEGUI's handlers take a document as its schema has it (an image
// inside its imageset, a property inside its window) and fail badly otherwise; a schema
// not named here is not checked.
struct Placement {
    const char* element;
    std::vector<const char*> parents;
};
const std::map<std::string, std::vector<Placement>>& Schemas()
{
    // For a schema listed here, an element absent from its table has no placement and is refused,
    // as is one under the wrong parent: a <Property> directly in <GUILayout> fails.
    static const std::map<std::string, std::vector<Placement>> schemas = {
        {"Imageset.xsd", {{"Imageset", {""}}, {"Image", {"Imageset"}}}},
        {"GUILayout.xsd",
         {{"GUILayout", {""}},
          {"Window", {"GUILayout", "Window", "AutoWindow"}},
          {"AutoWindow", {"Window", "AutoWindow"}},
          {"Property", {"Window", "AutoWindow"}},
          {"UserString", {"Window", "AutoWindow"}},
          {"LayoutImport", {"Window", "AutoWindow"}},
          {"Event", {"Window", "AutoWindow"}}}},
    };
    return schemas;
}

// What the expat callbacks share: the handler, the schema's placements (null: none), the
// open elements, and the first exception a handler threw.
struct XmlParse {
    XML_Parser parser;
    CEGUI::XMLHandler* handler;
    const std::vector<Placement>* schema;
    std::vector<std::string> open;
    std::exception_ptr error;

    // Runs a handler call; an exception stops the parse and is kept for the caller.
    template <typename Call>
    void Guard(Call call)
    {
        // Once an exception is kept, later callbacks do nothing, so only the first is reported.
        if (error)
            return;
        try {
            call();
        } catch (...) {
            error = std::current_exception();
            // The stop cannot be resumed; XML_Parse then returns an error status, which Parse sets
            // aside in favour of the kept exception.
            XML_StopParser(parser, XML_FALSE);
        }
    }

    // Throws when the schema has no place for the element here.
    void CheckPlace(const std::string& element) const
    {
        if (schema == nullptr)
            return;
        // The root has parent "": an <Image> at the root of an Imageset.xsd document finds only
        // "Imageset" allowed and throws "<Image> may not stand first".
        const std::string parent = open.empty() ? std::string() : open.back();
        for (const Placement& placement : *schema) {
            if (element != placement.element)
                continue;
            for (const char* allowed : placement.parents)
                if (parent == allowed)
                    return;
        }
        const std::string why = "<" + element + "> may not stand " + (parent.empty() ? "first" : "in <" + parent + ">");
        CEGUI_THROW(CEGUI::InvalidRequestException(CEGUI::String(why)));
    }
};

CEGUI::String Utf8(const char* text, std::size_t size)
{
    return CEGUI::String(reinterpret_cast<const CEGUI::utf8*>(text), size);
}

void XMLCALL StartElement(void* data, const XML_Char* element, const XML_Char** attributes)
{
    auto* parse = static_cast<XmlParse*>(data);
    parse->Guard([&] {
        // Checked before the push, so the parent is the enclosing element; the push happens even
        // without a handler, so the check-only pass tracks nesting too.
        parse->CheckPlace(element);
        parse->open.emplace_back(element);
        if (parse->handler == nullptr)
            return;
        CEGUI::XMLAttributes values;
        // expat gives name and value pairs ended by a null entry; the check on i + 1 guards a name
        // without a value.
        for (std::size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
            values.add(Utf8(attributes[i], std::strlen(attributes[i])),
                       Utf8(attributes[i + 1], std::strlen(attributes[i + 1])));
        parse->handler->elementStart(Utf8(element, std::strlen(element)), values);
    });
}

void XMLCALL EndElement(void* data, const XML_Char* element)
{
    auto* parse = static_cast<XmlParse*>(data);
    parse->Guard([&] {
        // Popped before the handler runs, so the stack follows the document's nesting even if the
        // handler throws.
        if (!parse->open.empty())
            parse->open.pop_back();
        if (parse->handler != nullptr)
            parse->handler->elementEnd(Utf8(element, std::strlen(element)));
    });
}

void XMLCALL Text(void* data, const XML_Char* text, int size)
{
    auto* parse = static_cast<XmlParse*>(data);
    parse->Guard([&] {
        if (parse->handler != nullptr)
            parse->handler->text(Utf8(text, static_cast<std::size_t>(size)));
    });
}

// Parses the whole source, handing what it meets to `handler` (none: only checks it); throws
// at the first fault of the document or exception of the handler.
void Parse(const CEGUI::RawDataContainer& source, CEGUI::XMLHandler* handler, const std::vector<Placement>* schema)
{
    // The parser is freed on every way out, throws included.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                              &XML_ParserFree);
    if (!parser)
        CEGUI_THROW(CEGUI::GenericException("no memory for an XML parser"));
    // `parse` lives on the stack; expat holds its address only for this call.
    XmlParse parse{parser.get(), handler, schema, {}, {}};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), &StartElement, &EndElement);
    XML_SetCharacterDataHandler(parser.get(), &Text);
    const std::size_t size = source.getSize();
    // XML_Parse takes an int length.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        CEGUI_THROW(CEGUI::GenericException("XML file too large"));
    // The whole buffer is given at once and marked final, so an element left open at the end is a
    // fault.
    const XML_Status status = XML_Parse(parser.get(), reinterpret_cast<const char*>(source.getDataPtr()),
                                        static_cast<int>(size), XML_TRUE);
    // A handler's exception is rethrown unchanged, before expat's own status is looked at.
    if (parse.error)
        std::rethrow_exception(parse.error);
    if (status != XML_STATUS_OK) {
        const std::string why = std::string("XML parsing error '") + XML_ErrorString(XML_GetErrorCode(parser.get())) +
                                "' at line " + std::to_string(XML_GetCurrentLineNumber(parser.get()));
        CEGUI_THROW(CEGUI::GenericException(CEGUI::String(why)));
    }
}

}  // namespace

CGuiXmlParser::CGuiXmlParser()
{
    d_identifierString = "Tarnwick's XML parser (expat)";
}

void CGuiXmlParser::parseXML(CEGUI::XMLHandler& handler, const CEGUI::RawDataContainer& source,
                             const CEGUI::String& schemaName)
{
    // Looked up by exact name; an unknown schema is parsed once, unchecked.
    const auto schema = Schemas().find(ToUtf8(schemaName));
    if (schema == Schemas().end()) {
        Parse(source, &handler, nullptr);
        return;
    }
    // CEGUI keeps a document's state in its handler (the imageset being read, the chain of
    // windows): a document that stopped half-way would leave it for the next. So the whole
    // document is checked first, and the handler sees only one that is well formed and
    // nested as its schema has it.
    Parse(source, nullptr, &schema->second);
    Parse(source, &handler, &schema->second);
}

CGuiImageCodec::CGuiImageCodec() : CEGUI::ImageCodec("Skarn picture codec")
{
    d_supportedFormat = "png jpg jpeg bmp gif";
}

CEGUI::Texture* CGuiImageCodec::load(const CEGUI::RawDataContainer& data, CEGUI::Texture* result)
{
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    // A null texture or data that does not decode gives null, with no texture changed.
    if (result == nullptr || !DecodePicture(data.getDataPtr(), data.getSize(), rgba, width, height))
        return nullptr;
    // DecodePicture's layout matches PF_RGBA; the texture does the upload, and the decoded bytes
    // are freed on return.
    result->loadFromMemory(rgba.data(), CEGUI::Sizef(static_cast<float>(width), static_cast<float>(height)),
                           CEGUI::Texture::PF_RGBA);
    return result;
}

void CGuiLogger::logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level)
{
    // More detailed levels than the one set are dropped.
    if (level > getLoggingLevel())
        return;
    // CEGUI asks for the whole C locale, but reads numbers only: the GUI core sets
    // LC_NUMERIC to "C" and leaves the character type of the desktop alone.
    static const CEGUI::String kLocaleAlarm("The C locale for LC_NUMERIC");
    // Dropped only when LC_NUMERIC is really "C" at that moment; otherwise the warning is logged.
    if (message.compare(0, kLocaleAlarm.length(), kLocaleAlarm) == 0 && std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") == 0)
        return;
    // CEGUI follows each exception with a backtrace of its own; the message says enough.
    if (message.compare(0, 10, "==========") == 0 || (message.length() > 1 && message[0] == '#' && message[1] >= '0' && message[1] <= '9'))
        return;
    // Errors and Warnings are named; every other level is logged as info.
    const char* kind = level == CEGUI::Errors ? "error" : level == CEGUI::Warnings ? "warning" : "info";
    Skarn::Logger::Instance().LogUtf8("CEGUI " + std::string(kind) + ": " + ToUtf8(message));
}

}  // namespace Skarn
