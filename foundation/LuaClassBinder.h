// Binding one program class into the GUI's script state and publishing an object of it.
//
//   CLuaClassBinder<CUIShowCustomFace> binder(state);
//   binder.DefMethod<&CUIShowCustomFace::BindToWindow>("BindToWindow")
//         .DefMethod("LoadUserFaceFromFile", &CUIShowCustomFace::LoadUserFaceFromFile);
//   binder.PublishObject("UIShowCustomFace", &face);
//
// The class gets a metatable, kept as the global under its class key
// ("cpp_private." followed by the class's run-time type name), whose "__index" is itself.
// Scripts call the methods with ':' on the published object. Every method call checks
// that argument 1 is an object boxed for this class; anything else (a call written with
// '.', an object of another class, a plain value) raises a script error and the member
// is not called. An exception thrown by a member becomes a script error too.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/luaplus/LuaPlus.h"
#include "foundation/LuaBinder.h"

namespace LuaBinding {

// The parameter of a member that takes one pointer.
template <class Member>
struct PointerMember;
template <class R, class C, class P>
struct PointerMember<R (C::*)(P)> {
    using Class = C;
    using Param = P;
};

}  // namespace LuaBinding

template <class T>
class CLuaClassBinder {
public:
    explicit CLuaClassBinder(LuaPlus::LuaState* state) : m_state(state)
    {
        if (m_state == nullptr) {
            return;
        }
        LuaBinding::EnsureScratchTable(m_state);
        LuaPlus::LuaObject globals = m_state->GetGlobals();
        const std::string key = ClassKey();
        m_metatable = globals.GetByName(key.c_str());
        if (!m_metatable.IsTable()) {
            m_metatable = globals.CreateTable(key.c_str(), 0, 0);
            m_metatable.SetObject("__index", m_metatable);
        }
    }
    CLuaClassBinder(const CLuaClassBinder&) = delete;
    CLuaClassBinder& operator=(const CLuaClassBinder&) = delete;

    bool IsValid(bool flag) const { return flag && m_state != nullptr && m_metatable.IsTable(); }

    // A member that takes one pointer (its result, if any, is dropped). The script passes
    // after the object a boxed pointer (or a light userdata); anything else, and a box
    // made for another class, reaches the member as null.
    template <auto Member>
    CLuaClassBinder& DefMethod(const char* name, int nupvalues = 0)
    {
        using Traits = LuaBinding::PointerMember<decltype(Member)>;
        static_assert(std::is_same_v<typename Traits::Class, T>, "member of another class");
        static_assert(std::is_pointer_v<typename Traits::Param>, "the member takes one pointer");
        if (name != nullptr && IsValid(true)) {
            m_metatable.Register(name, &DispatchPointerMember<Member>, nupvalues);
        }
        return *this;
    }

    // Any member whose parameters and result the direct dispatch converts (numbers,
    // booleans, texts); its parameters are read from script argument 2 on and its result
    // is returned to the script.
    template <class R, class... Args>
    CLuaClassBinder& DefMethod(const char* name, R (T::*member)(Args...), int nupvalues = 0)
    {
        if (name != nullptr && member != nullptr && IsValid(true)) {
            m_metatable.RegisterObjectDirect(name, static_cast<T*>(nullptr), member, nupvalues);
        }
        return *this;
    }

    // Boxes `object` into `box` with the class metatable, or with a table of its own
    // (kept as the global under the object key) that shares the class's "__index" and,
    // when it is a function, "__newindex". False when there is no object or no metatable.
    bool SetupMetatable(LuaPlus::LuaObject& box, T* object, bool ownTable)
    {
        if (object == nullptr || !IsValid(true)) {
            return false;
        }
        box = m_state->BoxPointer(object, &typeid(T));
        if (!ownTable) {
            box.SetMetatable(m_metatable);
            return true;
        }
        LuaPlus::LuaObject table = m_state->GetGlobals().CreateTable(ObjectKey(object).c_str(), 0, 0);
        table.SetObject("__index", m_metatable.GetByName("__index"));
        LuaPlus::LuaObject newIndex = m_metatable.GetByName("__newindex");
        if (newIndex.IsFunction()) {
            table.SetObject("__newindex", newIndex);
        }
        box.SetMetatable(table);
        return true;
    }

    // Publishes `object` under the script name `name` (any assignable expression), with
    // its own metatable; a null object publishes nothing.
    void PublishObject(const char* name, T* object)
    {
        LuaPlus::LuaObject box;
        if (name == nullptr || object == nullptr || !IsValid(true) ||
            !LuaBinding::RecordDefinedName(m_state, name, "the published object") ||
            !SetupMetatable(box, object, true)) {
            return;
        }
        LuaBinding::EnsureScratchTable(m_state).SetObject("temp_object_", box);
        LuaBinding::MoveScratchToGlobal(m_state, name, "temp_object_");
    }

    static std::string ClassKey() { return std::string("cpp_private.") + typeid(T).name(); }

    static std::string ObjectKey(const T* object)
    {
        char address[2 * sizeof(std::uintptr_t) + 1];
        std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(object));
        return ClassKey() + address;
    }

private:
    template <auto Member>
    static int DispatchPointerMember(LuaPlus::LuaState* state)
    {
        using Param = typename LuaBinding::PointerMember<decltype(Member)>::Param;
        T* object = static_cast<T*>(state->UnBoxPointer(1, typeid(T)));
        if (object == nullptr) {
            throw std::invalid_argument("argument 1 is not an object of this class (call the method with ':')");
        }
        using Pointee = std::remove_cv_t<std::remove_pointer_t<Param>>;
        (object->*Member)(static_cast<Param>(state->UnBoxPointerFor(2, typeid(Pointee))));
        return 0;
    }

    LuaPlus::LuaState* m_state;
    LuaPlus::LuaObject m_metatable;
};
