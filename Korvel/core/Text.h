#pragma once
// The one text module. Every string is UTF-8; names shown to the user compare and change case the way
// Unicode defines, never the way a locale or a byte-wise tolower would.
//
// - Normalization: NFC (canonical composition). Two names that differ only in precomposed versus
//   decomposed accents (file names coming from other systems are often decomposed) are equal here.
// - Case: full, locale-independent Unicode case mapping (root locale): "ß" upper-cases to "SS",
//   capital sigma lower-cases to final "ς" at the end of a word and to "σ" elsewhere. The Turkish or
//   Lithuanian special cases are never applied, whatever LANG says.
// - Comparison: by Unicode scalar values after NFC, case-sensitive, no locale (byte order of NFC
//   UTF-8 is that same order).
// - Length: user-perceived characters (extended grapheme clusters): an emoji with a skin tone, a
//   flag, a letter with combining accents each count 1.
//
// Invalid UTF-8 (a Linux file name may hold any bytes) never crashes and is treated the same way by
// every function here: each maximal ill-formed subsequence becomes one U+FFFD REPLACEMENT CHARACTER
// before anything else happens (the W3C/WHATWG rule ICU also follows). So nfc() of invalid input
// returns valid UTF-8 with U+FFFD in place of the bad bytes, two different invalid byte sequences may
// compare equal, and graphemeCount() counts each replacement as one character. Never use these
// functions to turn a path back into bytes: paths keep their raw bytes (std::filesystem::path).
//
// All functions are pure and thread-safe.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::text {

// True when `s` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF).
bool isValidUtf8(std::string_view s);
// `s` with every ill-formed subsequence replaced by U+FFFD; valid input is returned unchanged.
std::string toValidUtf8(std::string_view s);

// Canonical composition (NFC).
std::string nfc(std::string_view s);

// Full Unicode case mappings, root locale. The result is also NFC.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Number of user-perceived characters (extended grapheme clusters) of `s`.
std::size_t graphemeCount(std::string_view s);

// `s` without white space and line ends at both ends: the characters with Unicode's White_Space
// property, i.e. the space separators (general category Zs: U+0020, U+00A0 no-break space, U+1680,
// U+2000…U+200A, U+202F, U+205F, U+3000), tab, line feed, vertical tab, form feed, carriage return,
// U+0085 next line, U+2028 line separator and U+2029 paragraph separator. That is what a user and a
// tool's output mean by "blank" (a pasted no-break space, a CR LF ending). Zero-width characters
// (U+200B, U+FEFF) are not White_Space and stay: they can be part of a name. Inner text is left as it
// is (not normalized); invalid bytes become U+FFFD.
std::string trim(std::string_view s);

// Order and equality by Unicode scalar values after NFC; case-sensitive.
std::strong_ordering compare(std::string_view a, std::string_view b);
bool equal(std::string_view a, std::string_view b);
// Strict weak "less" for sorting with compare().
struct Less {
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
};

// Whether NFC(needle) occurs in NFC(haystack) as a run of scalar values (an empty needle always
// does). Case-sensitive: lower() both sides for a case-less search. A needle may match the start of a
// cluster whose combining marks have no precomposed form (needle "e" in "e" + U+20DD).
bool contains(std::string_view haystack, std::string_view needle);

} // namespace korvel::text
