#include "Korvel/simulation/cat/CatRandom.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace korvel {

namespace {

// Draws 64-bit words from the kernel in blocks, so that the cat's few dozen draws per event cost one
// system call rather than one each. Falls back to std::random_device if getrandom is refused.
class SystemCatRandom final : public CatRandom {
public:
    float uniform(float a, float b) override
    {
        // The same closed-range construction as the run's generator: 2^24 + 1 equally likely steps.
        constexpr std::uint32_t top = 1u << 24;
        std::uint32_t r = bounded(top + 1);
        if (r == top)
            return b;
        float u = static_cast<float>(r) * 0x1p-24f;
        return (b - a) * u + a;
    }

    int below(int n) override { return static_cast<int>(bounded(static_cast<std::uint32_t>(n))); }

private:
    std::uint32_t bounded(std::uint32_t n)
    {
        // Lemire's nearly divisionless method: unbiased for every n.
        std::uint32_t x = static_cast<std::uint32_t>(next());
        std::uint64_t m = std::uint64_t(x) * n;
        std::uint32_t low = static_cast<std::uint32_t>(m);
        if (low < n) {
            std::uint32_t t = static_cast<std::uint32_t>(-n) % n;
            while (low < t) {
                x = static_cast<std::uint32_t>(next());
                m = std::uint64_t(x) * n;
                low = static_cast<std::uint32_t>(m);
            }
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    std::uint64_t next()
    {
        if (m_used == m_block.size())
            refill();
        return m_block[m_used++];
    }

    void refill()
    {
        auto* bytes = reinterpret_cast<unsigned char*>(m_block.data());
        std::size_t want = sizeof(m_block), got = 0;
        while (got < want) {
            ssize_t n = ::getrandom(bytes + got, want - got, 0);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                std::random_device device;
                for (std::size_t i = got / sizeof(std::uint32_t); i < want / sizeof(std::uint32_t); ++i) {
                    std::uint32_t w = device();
                    std::memcpy(bytes + i * sizeof w, &w, sizeof w);
                }
                got = want;
            }
        }
        m_used = 0;
    }

    std::array<std::uint64_t, 32> m_block {};
    std::size_t m_used = m_block.size();
};

} // namespace

std::shared_ptr<CatRandom> CatRandom::system()
{
    static const std::shared_ptr<CatRandom> source = std::make_shared<SystemCatRandom>();
    return source;
}

std::shared_ptr<CatRandom> CatRandom::seeded(std::uint64_t seed)
{
    return std::make_shared<SeededCatRandom>(seed);
}

} // namespace korvel
