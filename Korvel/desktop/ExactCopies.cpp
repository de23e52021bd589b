// Exact-copy detection: files with the same size are hashed, and of each set of byte-for-byte copies
// all but the one with the shortest shown name go to the Trash.
//
// Only regular files are read, opened without following a link and without blocking, and never more
// than their recorded size plus one byte: a link to a device, a fifo or a file that keeps growing can
// neither hang the read nor pass for a copy. A file whose content is not exactly its recorded size
// now takes no part.

#include "Korvel/desktop/Clasificador.h"

#include "Korvel/core/Text.h"
#include "Korvel/platform/FileFacts.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace korvel::Clasificador {

namespace {

constexpr std::int64_t maxBytesCompared = 499'999'999;

std::optional<std::string> digestOf(const std::filesystem::path& file, std::int64_t bytes)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    auto read = FileFacts::readRegular(file, static_cast<std::uint64_t>(bytes) + 1, [&](std::string_view chunk) {
        return EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size()) == 1;
    });
    if (!read || *read != static_cast<std::uint64_t>(bytes))
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// The digests of these entries' files (none for a file that cannot be read), on several threads
// when there is enough to read for threads to pay: hashing is most of the work of a desk of copies.
std::vector<std::optional<std::string>> digestsOf(const std::vector<DesktopEntry>& entries,
                                                  const std::vector<std::size_t>& which)
{
    std::vector<std::optional<std::string>> out(which.size());
    std::int64_t total = 0;
    for (std::size_t i : which)
        total += entries[i].bytes;
    constexpr std::int64_t bytesPerThread = 1 << 20;
    const std::size_t threads = std::min<std::size_t>(
        { std::max(1u, std::thread::hardware_concurrency()), 8, which.size(),
          static_cast<std::size_t>(std::max<std::int64_t>(1, total / bytesPerThread)) });
    std::atomic<std::size_t> next { 0 };
    auto work = [&] {
        for (std::size_t k = next++; k < which.size(); k = next++)
            out[k] = digestOf(*entries[which[k]].url, entries[which[k]].bytes);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (auto& h : helpers)
        h.join();
    return out;
}

} // namespace

void marcaDuplicados(std::vector<DesktopEntry>& entries)
{
    std::map<std::int64_t, std::vector<std::size_t>> bySize;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DesktopEntry& e = entries[i];
        if (!e.url || e.kind == Kind::folder || e.bytes < 1 || e.bytes > maxBytesCompared || !e.ficha
            || e.ficha->destino == Destino::dejar)
            continue;
        bySize[e.bytes].push_back(i);
    }
    std::vector<std::size_t> toHash;
    for (const auto& [bytes, group] : bySize)
        if (group.size() >= 2)
            toHash.insert(toHash.end(), group.begin(), group.end());
    const auto digests = digestsOf(entries, toHash);
    std::size_t at = 0;
    for (const auto& [bytes, group] : bySize) {
        if (group.size() < 2)
            continue;
        std::map<std::string, std::vector<std::size_t>> byDigest;
        for (std::size_t i : group)
            if (const auto& digest = digests[at++])
                byDigest[*digest].push_back(i);
        for (auto& [digest, copies] : byDigest) {
            if (copies.size() < 2)
                continue;
            std::stable_sort(copies.begin(), copies.end(), [&](std::size_t a, std::size_t b) {
                const std::string& na = entries[a].name;
                const std::string& nb = entries[b].name;
                std::size_t la = text::graphemeCount(na), lb = text::graphemeCount(nb);
                if (la != lb)
                    return la < lb;
                return text::compare(na, nb) < 0;
            });
            const std::string keeper = entries[copies.front()].name;
            for (std::size_t k = 1; k < copies.size(); ++k) {
                Ficha& f = *entries[copies[k]].ficha;
                f.destino = Destino::basura;
                f.motivo = "Copia exacta de «" + keeper + "»";
            }
        }
    }
}

} // namespace korvel::Clasificador
