/*
 * Filters chat text in place with a write index that trails the read index. Whole GBK pairs are
 * kept, and control bytes and unpaired lead bytes are dropped.
 */
#include "foundation/ChatText.h"

#include "platform/win32/CodePage.h"

std::size_t CleanChatText(char* text, LineBreaks breaks)
{
    if (text == nullptr)
        return 0;
    // A GBK trail byte is one from 0x40 to 0xFE, other than 0x7F.
    auto isTrail = [](unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; };
    std::size_t out = 0;
    for (std::size_t in = 0; text[in] != 0; ++in) {
        const auto c = static_cast<unsigned char>(text[in]);
        if (win32::IsGbkLeadByte(c)) {
            // A lead byte at the end sees the terminating zero here, which is no trail, so nothing
            // past the end is read.
            if (isTrail(static_cast<unsigned char>(text[in + 1]))) {
                text[out++] = text[in];
                text[out++] = text[++in];
            }
            continue;  // a lead byte alone is dropped
        }
        const bool lineBreak = text[in] == '\r' || text[in] == '\n';
        if (!IsChatControlByte(text[in]) && !(lineBreak && breaks == LineBreaks::Drop))
            text[out++] = text[in];
    }
    text[out] = 0;
    return out;
}

std::string CleanUserText(std::string text)
{
    text.resize(CleanChatText(text.data(), LineBreaks::Drop));
    return text;
}
