#pragma once
// The one deterministic generator of the system: xorshift64 with the shift triple 13, 7, 17, and the
// only four ways its output becomes numbers. Layouts, pictures and runs that must repeat exactly draw
// from it, so none of these may be replaced by a library distribution.
//
// A plain value: copying it copies the sequence. A state of zero is a fixed point (every output zero).

#include <cstdint>

namespace korvel {

struct SeededRNG {
    std::uint64_t s = 0;

    constexpr SeededRNG() = default;
    constexpr explicit SeededRNG(std::uint64_t seed) : s(seed) {}

    constexpr std::uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }

    // Lemire's nearly divisionless bounded draw on the low 32 bits; n > 0. Returns 0 … n−1.
    constexpr std::uint32_t bounded32(std::uint32_t n)
    {
        std::uint32_t x = static_cast<std::uint32_t>(next());
        std::uint64_t m = std::uint64_t(x) * n;
        std::uint32_t low = static_cast<std::uint32_t>(m);
        if (low < n) {
            std::uint32_t t = static_cast<std::uint32_t>(-n) % n; // (2^32 − n) mod n
            while (low < t) {
                x = static_cast<std::uint32_t>(next());
                m = std::uint64_t(x) * n;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    // The same on the whole 64-bit output with a 128-bit product; n > 0.
    constexpr std::uint64_t bounded64(std::uint64_t n)
    {
        std::uint64_t x = next();
        unsigned __int128 m = static_cast<unsigned __int128>(x) * n;
        std::uint64_t low = static_cast<std::uint64_t>(m);
        if (low < n) {
            std::uint64_t t = (0 - n) % n; // (2^64 − n) mod n
            while (low < t) {
                x = next();
                m = static_cast<unsigned __int128>(x) * n;
                low = static_cast<std::uint64_t>(m);
            }
        }
        return static_cast<std::uint64_t>(m >> 64);
    }

    // Uniform single-precision value in the closed range [a, b]; b is returned exactly for the top draw.
    constexpr float uniform(float a, float b)
    {
        constexpr std::uint32_t top = 1u << 24;
        std::uint32_t r = bounded32(top + 1);
        if (r == top)
            return b;
        float u = static_cast<float>(r) * 0x1p-24f; // exact: r < 2^24
        return (b - a) * u + a;
    }

    // Uniform double-precision value in the closed range [a, b].
    constexpr double uniform(double a, double b)
    {
        constexpr std::uint64_t top = std::uint64_t(1) << 53;
        std::uint64_t r = bounded64(top + 1);
        if (r == top)
            return b;
        double u = static_cast<double>(r) * 0x1p-53;
        return (b - a) * u + a;
    }
};

} // namespace korvel
