// The component convention: every interface starts with the three operations of
// IUnknownEx, is named by a GUID and carries a version; a module hands an interface out
// through an exported create function, and CComponentHelper binds such a module and
// function by name at run time.
#pragma once

#include "platform/win32/Module.h"

#include <cstdint>
#include <cstring>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// The 16 bytes compared as they are.
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(const GUID* a, const GUID* b)
{
    return a != nullptr && b != nullptr && IsEqualGUID(*a, *b);
}

// Versions are 0xMMmmRRbb: major, minor, revision, build. Every interface of the system is
// at 0x01010100 and every caller asks for exactly that.
inline constexpr std::uint32_t VER_IUnknownEx = 0x01010100;

// True when the requested version can be served by the implemented one: the same major
// and minor byte, and a requested revision not above the implemented one. The build byte
// does not matter.
constexpr bool IsInterfaceVersionCompatible(std::uint32_t requested, std::uint32_t implemented)
{
    return (requested >> 16) == (implemented >> 16) &&
           ((requested >> 8) & 0xFFu) <= ((implemented >> 8) & 0xFFu);
}

// {92D87E91-5A5B-4A45-8CFD-382FE6B32B0B}
inline constexpr GUID IID_IUnknownEx = {
    0x92D87E91, 0x5A5B, 0x4A45, {0x8C, 0xFD, 0x38, 0x2F, 0xE6, 0xB3, 0x2B, 0x0B}};

// The root of every component and sink interface. Slots, in this order:
//   0 IsValid: the object behind the interface is alive;
//   1 Release: the owner gives the instance up; the object deletes itself;
//   2 QueryInterface (iid, version): the interface of that id, or null when the object has
//     none or the version is not compatible with its own.
// Objects are never deleted through an interface pointer, only by Release.
class IUnknownEx {
public:
    virtual bool IsValid() = 0;
    virtual bool Release() = 0;
    virtual void* QueryInterface(const GUID* iid, std::uint32_t version) = 0;

protected:
    ~IUnknownEx() = default;
};

// The abstract base of the sink interfaces that the program's own windows implement.
class CUnknownExBase : public IUnknownEx {
protected:
    ~CUnknownExBase() = default;
};

// The signature of a module's exported create function. It never throws to its caller.
extern "C" {
using CreateInterfaceFunction = void* (*)(const GUID* iid, std::uint32_t version);
}

// Binds a module and its create function by name, creates one instance of an interface,
// and releases the instance and the module again. Holds at most one of each; nothing is
// reference-counted beyond the one Release. GUI thread only.
class CComponentHelperBase {
public:
    virtual ~CComponentHelperBase();
    CComponentHelperBase(const CComponentHelperBase&) = delete;
    CComponentHelperBase& operator=(const CComponentHelperBase&) = delete;

    // Releases any earlier instance, loads the module, finds the create function and
    // creates the interface. On failure returns false with m_szErrorText set; a module that
    // was loaded stays loaded until the next CloseInstance.
    bool CreateInstance();
    // Releases the instance and frees the module, each once. Always true.
    bool CloseInstance();

    const char* GetErrorText() const { return m_szErrorText; }

    // Why the last CreateInstance failed (GBK), empty when it did not.
    char m_szErrorText[256];

protected:
    using ToUnknownFunction = IUnknownEx* (*)(void* instance);

    CComponentHelperBase(const GUID* iid, std::uint32_t version, const char* moduleName,
                         const char* createFunctionName, ToUnknownFunction toUnknown);

    void* RawInstance() const { return m_instance; }

private:
    const char* m_createFunctionName;  // static texts, not owned
    const char* m_moduleName;
    win32::HMODULE m_module = nullptr;
    const GUID* m_iid;  // static, not owned
    std::uint32_t m_version;
    void* m_instance = nullptr;  // the interface the create function returned
    ToUnknownFunction m_toUnknown;
};

// The helper for one interface type; `Interface` derives from IUnknownEx.
template <typename Interface = IUnknownEx>
class CComponentHelper : public CComponentHelperBase {
public:
    CComponentHelper(const GUID* iid, std::uint32_t version, const char* moduleName,
                     const char* createFunctionName)
        : CComponentHelperBase(iid, version, moduleName, createFunctionName, &ToUnknown)
    {
    }

    // The created interface, null before a successful CreateInstance.
    Interface* GetInterface() const { return static_cast<Interface*>(RawInstance()); }
    Interface* operator->() const { return GetInterface(); }

private:
    static IUnknownEx* ToUnknown(void* instance) { return static_cast<Interface*>(instance); }
};

// {5AABF2BD-CEBC-4EB5-AFFD-2B51D4951C85}
inline constexpr GUID IID_IMessageProxy = {
    0x5AABF2BD, 0xCEBC, 0x4EB5, {0xAF, 0xFD, 0x2B, 0x51, 0xD4, 0x95, 0x1C, 0x85}};
inline constexpr std::uint32_t VER_IMessageProxy = 0x01010100;

// The chat message proxy of the shared-services library. The interface it gives is the
// IMessageProxy (which starts with IUnknownEx); its declaration lives with the library.
class CMessageProxyHelper : public CComponentHelper<IUnknownEx> {
public:
    CMessageProxyHelper()
        : CComponentHelper(&IID_IMessageProxy, VER_IMessageProxy, "Pelmora.dll", "CreateMessageProxy")
    {
    }
};
using CMessageProxyLoader = CMessageProxyHelper;
