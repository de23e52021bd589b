// The headless scene: the sample desktop topped up with seeded copies, its sprites, the simulation
// and the cat; and the scripted hand that picks the cat up.

#include "Korvel/offline/Offline.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/SeededRNG.h"
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/SpriteFactory.h"

#include <fmt/format.h>

namespace korvel::Offline {

namespace {

// A single-precision draw in [lo, lo + span]: k uniform in 0 … 2^24 from the low 32 bits, the top
// value giving the upper end exactly. Spelt out with the span as given (w − 120, h − 240), so the
// copies' places stay bit for bit what they are.
float drawIn(SeededRNG& rng, float lo, float span, float hi)
{
    constexpr std::uint32_t top = 1u << 24;
    const std::uint32_t k = rng.bounded32(top + 1);
    if (k == top)
        return hi;
    return (static_cast<float>(k) * 0x1p-24f) * span + lo;
}

} // namespace

std::vector<DesktopEntry> topUp(std::vector<DesktopEntry> sample, int count, Vec2 size)
{
    const std::size_t n = sample.size();
    if (count <= 0 || std::size_t(count) <= n || n == 0 || size.x < 120 || size.y < 240)
        return sample;
    SeededRNG rng(topUpSeed);
    std::vector<DesktopEntry> out = sample;
    out.reserve(std::size_t(count));
    while (out.size() < std::size_t(count)) {
        const std::uint64_t source = rng.bounded64(n);
        DesktopEntry copy = sample[source];
        const float x = drawIn(rng, 60.0f, size.x - 120.0f, size.x - 60.0f);
        const float y = drawIn(rng, 70.0f, size.y - 240.0f, size.y - 170.0f);
        copy.center = { x, y };
        out.push_back(std::move(copy));
    }
    return out;
}

std::vector<SpriteFactory::Sprite> buildSprites(const std::vector<DesktopEntry>& entries, Renderer& r)
{
    // The build hands its sprites over on the main queue, which is kept turning here.
    auto box = std::make_shared<std::optional<std::vector<SpriteFactory::Sprite>>>();
    SpriteFactory::build(entries, [](int) {}, [box](std::vector<SpriteFactory::Sprite> sprites) { *box = std::move(sprites); });
    const bool arrived = dispatch::runMainUntil([&] { return box->has_value(); }, std::chrono::milliseconds(10),
                                                spriteWaitLimit);
    if (!arrived)
        throw OfflineError(fmt::format("los iconos no estuvieron listos en {} s", spriteWaitLimit.count() / 1000));
    r.setSprites(**box);
    return std::move(**box);
}

std::unique_ptr<Sim> makeSim(const Options& options, Vec2 size, Renderer& r, std::shared_ptr<SimAudio> audio)
{
    std::vector<DesktopEntry> entries
        = topUp(DesktopReader::sample(double(size.x), double(size.y)), options.count, size);

    const std::vector<SpriteFactory::Sprite> sprites = buildSprites(entries, r);

    auto sim = std::make_unique<Sim>(size, Vec2 { 0.0f, 38.0f }, Vec2 { size.x, size.y - 64.0f }, std::move(entries));
    for (std::size_t i = 0; i < sprites.size() && i < sim->items.size(); ++i)
        sim->items[i].color = sprites[i].average;
    sim->mode = options.mode;
    sim->skipFinalClick = options.skip;
    sim->audio = audio;
    if (options.catMood) {
        CatActor::trace = true;
        CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
        sim->cat = CatActor::pick(*options.catMood);
    }
    return sim;
}

void pickTest(std::optional<float>& pickAt, Sim& sim, bool onRobot)
{
    if (!pickAt || !sim.cat)
        return;
    CatActor& cat = *sim.cat;
    const float a = *pickAt;
    const float t = sim.t;
    auto drag = [&] { cat.drag(onRobot ? sim.pos : cat.pos + Vec2 { -2.4f, 1.8f }, sim); };
    if (t >= a && t < a + 2.2f) {
        if (cat.picked) {
            drag();
        } else if (t < a + 0.1f) {
            if (cat.hit(cat.pos, sim)) {
                cat.pick(sim);
                if (cat.picked)
                    drag();
            } else {
                pickAt = t + 0.5f;
            }
        }
    } else if (t >= a + 2.2f && cat.picked) {
        cat.drop(sim);
    }
}

} // namespace korvel::Offline
