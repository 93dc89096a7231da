// A resource package file loaded, then every name its table holds (and a few it does not)
// read back, each content touched to its last byte.
#include <cstring>
#include <string>

#include "sharedsvc/ResData.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

TARNWICK_FUZZ_TARGET(res_package)
{
    static const std::string path = fuzz::ScratchFolder() + "/Res.pak";
    fuzz::WriteFile(path, {data, size});

    CResData package;
    if (!package.LoadResFromData(path))
        return;
    // The names as the table spells them: new packages have their table after 12 bytes,
    // old ones after 112.
    const std::size_t table = size >= 4 && std::memcmp(data, "KPWT", 4) == 0 ? 12 : 112;
    std::size_t sum = 0;
    for (std::size_t at = table + 8; at + CResData::kNameBytes <= size; at += CResData::kEntryBytes) {
        const std::string name(reinterpret_cast<const char*>(data + at),
                               strnlen(reinterpret_cast<const char*>(data + at), CResData::kNameBytes));
        std::uint32_t length = 0;
        if (const std::uint8_t* content = package.ReadData(name.c_str(), length))
            for (std::uint32_t i = 0; i < length; ++i)
                sum += content[i];
    }
    std::uint32_t length = 0;
    package.ReadData("", length);
    package.ReadData("NO SUCH NAME", length);
    (void)sum;
}
