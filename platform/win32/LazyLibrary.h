// A system library loaded when it is first needed instead of at the program's start: the
// start then neither maps it nor the libraries it pulls in. Its functions are looked up by
// name into pointers typed after the library's own declarations:
//
//     win32::CLazyLibrary library("libfoo.so.1");
//     decltype(&foo_open) open = nullptr;
//     if (library.Open() && library.Find(open, "foo_open")) ...
//
// Keep one object for the program's life (a function's static); the library stays loaded.
#pragma once

#include <dlfcn.h>

#include <string>

namespace win32 {

class CLazyLibrary {
public:
    explicit CLazyLibrary(const char* soname) : m_soname(soname) {}
    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    // Loads the library (once); false, with the loader's reason in Error(), when it cannot.
    bool Open()
    {
        if (m_handle == nullptr && m_error.empty()) {
            m_handle = dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (m_handle == nullptr) {
                const char* reason = dlerror();
                m_error = reason != nullptr ? reason : m_soname + ": cannot be loaded";
            }
        }
        return m_handle != nullptr;
    }

    // Looks `name` up in the library and in what it loaded; false (Error() tells) when the
    // library is not open or has no such function.
    template <typename Function>
    bool Find(Function*& function, const char* name)
    {
        function = m_handle != nullptr ? reinterpret_cast<Function*>(dlsym(m_handle, name)) : nullptr;
        if (function == nullptr && m_error.empty())
            m_error = m_soname + ": no " + name;
        return function != nullptr;
    }

    const std::string& Error() const { return m_error; }

private:
    std::string m_soname;
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace win32
