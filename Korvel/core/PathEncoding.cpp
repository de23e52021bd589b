/*
 * Turns path bytes into percent escapes and back, one byte at a time, whatever their character
 * encoding. decode() accepts more than encode() writes: lower-case hex digits, and unescaped
 * bytes, which it copies as they are.
 */
#include "Korvel/core/PathEncoding.h"

namespace korvel::PathEncoding {

std::string encode(std::string_view path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Unsigned, so that bytes from 0x80 up stay positive and c >> 4 is an index from 0 to 15.
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> decode(std::string_view encoded)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out += encoded[i];
            continue;
        }
        // Both digits must exist: "%4" has size 2, so at i = 0 the test 2 >= 2 rejects it.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        int hi = digit(encoded[i + 1]);
        int lo = digit(encoded[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the byte '/'.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

} // namespace korvel::PathEncoding
