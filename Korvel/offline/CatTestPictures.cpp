// The cat stills and the posed clips: hand-posed cats over the robot on the wooden floor.

#include "Korvel/offline/CatTest.h"

#include "Korvel/core/Dispatch.h"

#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/offline/ThanksVideo.h"
#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatPose.h"
#include "Korvel/stage/Renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel::CatTest {

namespace {

using Circle = CatPose::Circle;

// The two resting bodies: set A awake (sitting, its tail held still), set B curled up asleep.
CatPose resting(bool setB)
{
    if (setB)
        return CatPose::loafing();
    CatPose p = CatPose::sitting(0);
    p.tailWave = 0;
    return p;
}

CatPose placed(CatPose p, Vec2 pos, float heading)
{
    p.pos = pos;
    p.heading = heading;
    return p;
}

// A renderer and a sim that is never stepped: stills() and clip() write its fields directly, so a
// picture depends only on what they set.
struct Scene {
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Sim> sim;
};

Scene scene()
{
    Scene s;
    try {
        s.renderer = std::make_unique<Renderer>(Headless::device(), view);
    } catch (const RendererError& e) {
        throw OfflineError(e.what());
    }
    s.renderer->wall = s.renderer->texture(ThanksVideo::floor());
    // A static of Sim, set before the sim is built. It stays in force for sims made later in the
    // same process.
    Sim::dockXOverride = 800.0f;
    s.sim = std::make_unique<Sim>(view, Vec2 { 0, 0 }, view, std::vector<DesktopEntry> {});
    s.sim->dockDrop = 1;
    s.sim->dockAlpha = 0;
    // The same rate at which clip() turns `brushAngle`.
    s.sim->brushSpeed = 26;
    return s;
}

// Draws the floor and the robot and waits for the GPU. The posed cats are drawn into the same
// target afterwards, so this has to come first in each frame.
void drawFrame(Scene& s, gpu::Texture& target)
{
    auto cb = s.renderer->queue->commandBuffer();
    s.renderer->encode(*s.sim, target, *cb, 1.0f / 60.0f);
    cb->commit();
    cb->waitUntilCompleted();
}

// A share of the remaining gap closed each 1/60 s frame: 1 − e^(−k/60) for k = 5.5, 2.6, 1.4 per second.
constexpr float watcherEase = 0.087590754f;
constexpr float riderTurnEase = 0.04240787f;
// Over 60 frames the gap shrinks to e^-1.4, about 25 %, while the rider's turn gets down to
// e^-2.6, about 7 %. The shares hold for 60 frames per second only.
constexpr float riderLookEase = 0.023063242f;

// Gives 0 for the first 0.17 s of each period and 1 for the rest. With phase t + 0.7 and period
// 3.3 the watcher's eyes close at t = 2.6 and open again just after 2.77.
float blink(float phase, float period) { return std::fmod(phase, period) > 0.17f ? 1.0f : 0.0f; }

} // namespace

void stills(const std::string& folder)
{
    Scene s = scene();
    s.sim->pos = { 1040, 470 };
    s.sim->heading = -2.2f;
    s.sim->t = 1.0f;
    auto target = Headless::renderTarget(3840, 2160);
    drawFrame(s, *target);

    CatPose one = placed(resting(false), { 360, 300 }, -1.3208f);
    one.look = 0.45f;
    one.tailWave = 0.02612f;
    CatPose two = placed(resting(true), { 400, 680 }, -0.5f);
    CatPose three = placed(resting(false), { 1370, 720 }, -2.7f);
    three.look = -0.2f;
    three.tailWave = 0.02612f;
    CatPose four = placed(CatPose::walking(0.1f, 0), { 830, 770 }, 0.08f);
    CatPose five = placed(CatPose::walking(0.55f, 0), { 760, 130 }, 3.2f);
    const float h = s.sim->heading;
    // Sits 8 units behind the robot's centre, against its heading. For -2.2 rad the direction is
    // (-0.59, -0.81), which puts the cat at about (1044.7, 476.5).
    CatPose six = placed(resting(false), s.sim->pos - Vec2 { std::cos(h), std::sin(h) } * 8.0f, h);
    six.look = 0.7f;
    six.tailWave = 0.012f;
    six.lift = 0.25f;
    six.size = 0.78f;
    const std::pair<const CatPose*, const CatCoat*> cats[] = {
        { &one, &CatCoat::ginger }, { &two, &CatCoat::ginger }, { &three, &CatCoat::tuxedo },
        { &four, &CatCoat::ginger }, { &five, &CatCoat::tuxedo }, { &six, &CatCoat::tuxedo },
    };
    // Cats are drawn in list order, so the one riding the robot comes last.
    for (const auto& [pose, coat] : cats)
        s.renderer->drawCat(pose->uniforms(*coat, 1.2f), *target);
    Headless::writeImage(Headless::readBack(*target), std::filesystem::path(folder) / "cat-style-test.png",
                         Headless::ImageFormat::png);
}

// Poses come from the frame time, except for the watcher's and rider's eased angles, which carry
// over from the frame before. Frames therefore have to be made in order, starting at 0.
void clip(const std::string& to, bool closeUp, int frames)
{
    Scene s = scene();
    // The close-up is cut from a target twice as wide and high, so its 1920×1080 window needs no
    // enlarging.
    auto target = closeUp ? Headless::renderTarget(3840, 2160) : Headless::renderTarget(1920, 1080);
    FilmSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.bitRate = 10'000'000;
    auto film = FilmWriter::create(to, settings);

    float watcherTarget = 0.5f, watcherLook = 0.5f;
    float riderHeading = 0, riderLook = 0.8f;
    for (int n = 0; n < frames; ++n) {
        const float t = static_cast<float>(n) / 60.0f;
        Sim& sim = *s.sim;
        // A figure of eight: y swings twice for each swing of x. The robot stays within x 680 to
        // 1420 and y 240 to 620 and closes the loop in 2π / 0.62, about 10.1 s.
        sim.pos = { 1050.0f + 370.0f * std::sin(0.62f * t), 430.0f + 190.0f * std::sin(1.24f * t) };
        // The direction of the path's derivative: 370 · 0.62 = 229.4 and 190 · 1.24 = 235.6.
        // Change these together with the path, or the robot will slide sideways.
        sim.heading = std::atan2(235.6f * std::cos(1.24f * t), 229.4f * std::cos(0.62f * t));
        sim.brushAngle = 26.0f * t;
        sim.lidarAngle = 16.0f * t;
        sim.ledPulse = t;
        sim.t = t;
        drawFrame(s, *target);

        // The watcher turns its head to the robot, but only for moves of more than 0.3 rad.
        const float a = std::clamp(wrapPi(std::atan2(sim.pos.y - 330.0f, sim.pos.x - 330.0f) - 0.2f), -1.15f, 1.15f);
        // `a` is relative to the watcher's body heading of 0.2. At t = 0 the robot lies at 0.138
        // rad, so `a` is -0.062; that is 0.562 from the starting 0.5 and becomes the target, and
        // the look eases to about 0.451 in this frame.
        if (std::fabs(a - watcherTarget) > 0.3f)
            watcherTarget = a;
        watcherLook += (watcherTarget - watcherLook) * watcherEase;
        CatPose watcher = placed(resting(false), { 330, 330 }, 0.2f);
        watcher.look = watcherLook;
        // The sixth power flattens the sine into a short swish, once every 2π / 0.9, about 7 s. In
        // between, the wave rests at 0.012; its peak is 0.042.
        watcher.tailWave = 0.012f + 0.03f * std::pow(std::max(0.0f, std::sin(0.9f * t)), 6.0f);
        watcher.eyesOpen = blink(t + 0.7f, 3.3f) > 0;
        // A twitch shaped as a triangle: it peaks at 0.55 when t = 2.6, as the blink begins, and
        // is zero more than 1/7 s away.
        watcher.earR = std::max(0.0f, 1.0f - 7.0f * std::fabs(t - 2.6f)) * 0.55f;

        CatPose sleeper = placed(resting(true), { 1440, 740 }, -2.6f);
        sleeper.earL = std::max(0.0f, 1.0f - 8.0f * std::fabs(t - 4.9f)) * 0.6f;

        // The gait phase below advances 1.4632 per second, one unit for every 80.6 units walked.
        // Speed and phase rate have to change together to keep the steps matched to the ground.
        const float walkerX = 118.0f * t + 130.0f;
        CatPose walker = placed(CatPose::walking(1.4632f * t, 0.12f * std::sin(0.7f * t)), { walkerX, 775 }, 0);

        // The first frame takes the robot's heading as it is, so the rider doesn't swing round
        // from 0. Later the wrapped difference picks the short way: from 3.0 to -3.0 it is +0.283,
        // not -6, and the step is +0.012.
        riderHeading = n == 0 ? sim.heading : wrapPi(riderHeading + riderTurnEase * wrapPi(sim.heading - riderHeading));
        riderLook += (0.8f + 0.3f * std::sin(0.45f * t) - riderLook) * riderLookEase;
        // Placed 6 units back along the rider's own eased heading, so in turns the cat lags behind
        // the robot.
        CatPose rider = placed(resting(false), sim.pos - Vec2 { std::cos(riderHeading), std::sin(riderHeading) } * 6.0f,
                               riderHeading);
        rider.lift = 0.25f;
        rider.size = 0.78f;
        rider.look = riderLook;
        rider.tailWave = 0.012f + 0.03f * std::pow(std::max(0.0f, std::sin(0.9f * (t + 1.3f))), 6.0f);
        rider.eyesOpen = blink(t + 2.0f, 4.1f) > 0;

        s.renderer->drawCat(watcher.uniforms(CatCoat::ginger, t), *target);
        s.renderer->drawCat(sleeper.uniforms(CatCoat::ginger, t), *target);
        s.renderer->drawCat(walker.uniforms(CatCoat::ginger, t), *target);
        s.renderer->drawCat(rider.uniforms(CatCoat::tuxedo, t), *target);

        Bitmap picture = Headless::readBack(*target);
        if (closeUp) {
            // Follows the walker, kept 60 pixels right of the centre until a clamp stops the
            // window. At t = 3 the cat is at 484, and 1161.6 - 900 = 261.6. Vertically 1860 - 540
            // = 1320 is clamped to 1080, the bottom half.
            const float x = std::clamp(walkerX * 3840.0f / 1600.0f - 900.0f, 0.0f, 1920.0f);
            const float y = std::clamp(775.0f * 3840.0f / 1600.0f - 540.0f, 0.0f, 1080.0f);
            picture = *Headless::crop(picture, x, y, 1920, 1080);
        }
        // Appended before waiting, so each turn of the loop ends with room for the next picture.
        film->appendFrame(picture.data(), std::size_t(picture.bytesPerRow()), n);
        while (!film->ready())
            dispatch::runMainFor(std::chrono::milliseconds(2));
    }
    const FilmWriter::Status status = film->finish();
    const std::string error = film->error();
    std::fputs(fmt::format("clip {} {}\n", int(status), error.empty() ? std::string("ok") : error).c_str(), stdout);
    std::fflush(stdout);
    if (status != FilmWriter::Status::completed)
        throw FilmError(fmt::format("la película {} no se pudo escribir: {}", to, error));
}

} // namespace korvel::CatTest
