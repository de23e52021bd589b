// The UTF-8 checks that need no Unicode tables, apart from the rest of Text.cpp so that a program
// that only checks or repairs UTF-8 (the script tool) does not load ICU's libraries.

#include "Korvel/core/Text.h"

#include <unicode/utf8.h>

namespace korvel::text {

bool isValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t length = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string toValidUtf8(std::string_view s)
{
    if (isValidUtf8(s))
        return std::string(s);
    // U8_NEXT steps over one maximal ill-formed subsequence at a time: each becomes one U+FFFD.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t length = static_cast<int32_t>(s.size());
    std::string out;
    out.reserve(s.size() + 8);
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

} // namespace korvel::text
