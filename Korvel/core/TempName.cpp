/*
 * Builds random name pieces one character at a time from a per-thread engine, seeded once on that
 * thread's first call.
 */
#include "Korvel/core/TempName.h"

#include <random>

namespace korvel {

std::string randomName(std::size_t length, std::string_view alphabet)
{
    thread_local std::mt19937_64 engine{std::random_device{}()};
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length, 'x');
    for (char& c : s)
        c = alphabet[pick(engine)];
    return s;
}

std::string tempNameSuffix()
{
    return randomName(6, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

} // namespace korvel
