// "GameClient.INI" as iniparser reads it: values named by section and key joined with a
// colon, looked up without regard to letter case. A dictionary that did not load answers
// every read with the default.
#pragma once

#include <string>

struct _dictionary_;

class CIniDictionary {
public:
    CIniDictionary() = default;
    ~CIniDictionary();
    CIniDictionary(const CIniDictionary&) = delete;
    CIniDictionary& operator=(const CIniDictionary&) = delete;

    // Parses the file (program text path); false when it cannot be read or parsed.
    bool Load(const std::string& path);
    void Free();
    bool IsLoaded() const { return m_pDictionary != nullptr; }

    std::string GetString(const char* section, const char* key, const char* defaultValue) const;
    int GetInt(const char* section, const char* key, int defaultValue) const;
    double GetDouble(const char* section, const char* key, double defaultValue) const;
    bool GetBool(const char* section, const char* key, bool defaultValue) const;

private:
    _dictionary_* m_pDictionary = nullptr;
};
