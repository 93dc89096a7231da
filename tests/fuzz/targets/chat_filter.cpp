// The chat word filter: a word list file ("Res/Ban.txt") loaded, then chat texts (a
// server's or a user's) filtered through both forms of the filter, which must agree and
// never make a text longer.
//
// Input: the word list as a piece (a u16 length, then the bytes), then the texts, each
// ended by a zero byte.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sharedsvc/ChatFilter.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

TARNWICK_FUZZ_TARGET(chat_filter)
{
    static const std::string path = fuzz::ScratchFolder() + "/Ban.txt";
    fuzz::InputReader input(data, size);
    fuzz::WriteFile(path, input.Piece());

    Pelmora::CChatWordFilter filter;
    filter.LoadWordList(path);
    const auto rest = input.Rest();
    std::size_t start = 0;
    while (start < rest.size()) {
        const auto* text = reinterpret_cast<const char*>(rest.data() + start);
        const std::size_t length = strnlen(text, rest.size() - start);
        std::vector<char> inPlace(text, text + length);
        inPlace.push_back('\0');
        std::string copy(text, length);
        std::string lastInPlace, lastCopy;
        const bool hit = filter.Filter(inPlace.data(), lastInPlace);
        if (hit != filter.Filter(copy, lastCopy) || lastInPlace != lastCopy || copy != inPlace.data() ||
            copy.size() > length)
            std::abort();  // both forms mask alike, and a masked text never grows
        start += length + 1;
    }
}
