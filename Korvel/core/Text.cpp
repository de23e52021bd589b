#include "Korvel/core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace korvel::text {

namespace {

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UnicodeString::fromUTF8 replaces each maximal ill-formed subsequence by U+FFFD.
icu::UnicodeString toUnicode(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u)
{
    std::string out;
    u.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfcNormalizer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    // The NFC data is built into libicudata; failing to get it means a broken installation.
    if (U_FAILURE(status) || n == nullptr)
        std::abort();
    return *n;
}

icu::UnicodeString nfcUnicode(const icu::UnicodeString& u)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfcNormalizer().normalize(u, status);
    return U_SUCCESS(status) ? out : u;
}

} // namespace

std::string nfc(std::string_view s)
{
    if (isAscii(s)) // ASCII is always in NFC
        return std::string(s);
    return toUtf8(nfcUnicode(toUnicode(s)));
}

std::string upper(std::string_view s)
{
    icu::UnicodeString u = nfcUnicode(toUnicode(s));
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(nfcUnicode(u));
}

std::string lower(std::string_view s)
{
    // toLower applies the context-sensitive final-sigma rule of the full mapping.
    icu::UnicodeString u = nfcUnicode(toUnicode(s));
    u.toLower(icu::Locale::getRoot());
    return toUtf8(nfcUnicode(u));
}

std::size_t graphemeCount(std::string_view s)
{
    if (s.empty())
        return 0;
    // A break iterator is costly to make and not thread-safe to share: one per thread, reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    icu::UnicodeString u = toUnicode(s);
    if (!iterator)
        return static_cast<std::size_t>(u.countChar32());
    iterator->setText(u);
    std::size_t count = 0;
    for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next())
        ++count;
    return count;
}

std::string trim(std::string_view input)
{
    const std::string valid = toValidUtf8(input);
    const auto* p = reinterpret_cast<const uint8_t*>(valid.data());
    const int32_t length = static_cast<int32_t>(valid.size());

    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(p, next, length, c);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(p, 0, prev, c);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))
            break;
        end = prev;
    }
    return valid.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::strong_ordering compare(std::string_view a, std::string_view b)
{
    // UTF-8 byte order (bytes taken as unsigned, as std::string compares them) is scalar-value order.
    if (isAscii(a) && isAscii(b))
        return a <=> b;
    return std::string_view(nfc(a)) <=> std::string_view(nfc(b));
}

bool equal(std::string_view a, std::string_view b)
{
    if (a == b) // identical bytes stay identical after any normalization
        return true;
    return compare(a, b) == 0;
}

bool contains(std::string_view haystack, std::string_view needle)
{
    // In valid UTF-8 a match of a whole valid needle can only start on a scalar boundary.
    return nfc(haystack).find(nfc(needle)) != std::string::npos;
}

} // namespace korvel::text
