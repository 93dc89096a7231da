// An open key of the key store, closed when the object goes.
#pragma once

#include "platform/win32/Registry.h"

namespace win32 {

class CScopedKey {
public:
    CScopedKey() = default;
    CScopedKey(const CScopedKey&) = delete;
    CScopedKey& operator=(const CScopedKey&) = delete;
    ~CScopedKey()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    // Where an open or create call puts the key.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace win32
