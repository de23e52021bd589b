// The mood, drop and fight clips: the first seconds of a run of the sample desktop with a cat, as
// films with their sound.

#include "Korvel/offline/CatTest.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/offline/ThanksVideo.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/Synth.h"
#include "Korvel/stage/Wallpaper.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace korvel::CatTest {

namespace {

constexpr Vec2 clipScene { 1600, 900 };
constexpr std::int64_t clipBitRate = 9'000'000;

// Members are destroyed in reverse order: the film goes first and the renderer last, after the sim
// that was built from it. The struct can be returned by value because the pointed-to objects stay
// where they are.
struct ClipScene {
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Synth> synth = std::make_shared<Synth>();
    std::unique_ptr<Sim> sim;
    std::unique_ptr<gpu::Texture> target;
    std::unique_ptr<FilmWriter> film;
    // The whole soundtrack, held in memory until the picture film is finished. It grows by 800
    // samples per channel for each appended picture, so sound and pictures keep the same length.
    std::vector<float> left, right;
};

// `width` and `height` size the render target only. The film is 1920×1080 either way, so a caller
// with a larger target has to crop before append().
ClipScene makeClipScene(CatActor::Mood mood, int width, int height, const std::string& silentPath)
{
    ClipScene c;
    try {
        c.renderer = std::make_unique<Renderer>(Headless::device(), clipScene);
    } catch (const RendererError& e) {
        throw OfflineError(e.what());
    }
    c.renderer->wall = c.renderer->texture(Wallpaper::fallback(clipScene));
    Offline::Options options;
    options.mode = CleanMode::tidy;
    options.catMood = mood;
    c.sim = Offline::makeSim(options, clipScene, *c.renderer, c.synth);
    c.target = Headless::renderTarget(width, height);
    FilmSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.bitRate = clipBitRate;
    c.film = FilmWriter::create(silentPath, settings);
    return c;
}

// Renders one film frame of sound: 48000 / 60 = 800 samples per channel. The buffers are reused
// from frame to frame and are zeroed so that no earlier sound is left in them.
void sound(ClipScene& c, std::array<float, 800>& l, std::array<float, 800>& r)
{
    l.fill(0);
    r.fill(0);
    c.synth->render(800, l.data(), r.data());
}

// Waits for the GPU, so a readBack() right after this sees the finished picture and the time
// measured in moodClip() includes the GPU's work.
void draw(ClipScene& c)
{
    auto cb = c.renderer->queue->commandBuffer();
    c.renderer->encode(*c.sim, *c.target, *cb, 1.0f / 60.0f);
    cb->commit();
    cb->waitUntilCompleted();
}

void append(ClipScene& c, const Bitmap& picture, std::int64_t index)
{
    // Pumps the main queue in 2 ms slices while the writer's queue is full. The wait also ends
    // after an encoding error, because the writer keeps emptying its queue; the error then comes
    // out of finish().
    while (!c.film->ready())
        dispatch::runMainFor(std::chrono::milliseconds(2));
    c.film->appendFrame(picture.data(), std::size_t(picture.bytesPerRow()), index);
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void failIfNotCompleted(FilmWriter::Status status, const FilmWriter& film, const std::string& to)
{
    if (status != FilmWriter::Status::completed)
        throw FilmError(fmt::format("la película {} no se pudo escribir: {}", to, film.error()));
}

} // namespace

void moodClip(CatActor::Mood mood, float seconds, const std::string& to, std::optional<float> pickAt, bool onRobot)
{
    // The pictures go to a silent film beside the result, "a.mp4.video.mp4" for "a.mp4", and the
    // sound is joined to them at the end.
    const std::string silent = to + ".video.mp4";
    ClipScene c = makeClipScene(mood, 1920, 1080, silent);
    // Fractions of a frame are cut off, and a negative length gives no frames.
    const int frames = std::max(0, static_cast<int>(seconds * 60.0f));
    double renderSeconds = 0;
    std::array<float, 800> l {}, r {};
    for (int i = 0; i < frames; ++i) {
        // Two steps of 1/120 s make one film frame of 1/60 s.
        c.sim->step(1.0f / 120.0f);
        c.sim->step(1.0f / 120.0f);
        Offline::pickTest(pickAt, *c.sim, onRobot);
        sound(c, l, r);
        c.left.insert(c.left.end(), l.begin(), l.end());
        c.right.insert(c.right.end(), r.begin(), r.end());
        // Only the drawing is timed. Reading back and appending stay outside, since append() may
        // wait for the encoder.
        const auto start = std::chrono::steady_clock::now();
        draw(c);
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        append(c, Headless::readBack(*c.target), i);
    }
    const FilmWriter::Status status = c.film->finish();
    if (status == FilmWriter::Status::completed)
        ThanksVideo::attachSound(c.left, c.right, silent, to);
    // Printed before the status check, so a failed clip still reports its timing. With no frames
    // the average is given as 0 instead of dividing by zero.
    say(fmt::format("{} {:.2f} ms per frame, status {}", fileName(to), frames > 0 ? renderSeconds / frames * 1000.0 : 0.0,
                    int(status)));
    failIfNotCompleted(status, *c.film, to);
}

void fightClip(const std::string& to, float limitSeconds)
{
    const std::string silent = to + ".video.mp4";
    ClipScene c = makeClipScene(CatActor::Mood::swatter, 3840, 2160, silent);
    Sim& sim = *c.sim;
    bool recording = false;
    Vec2 focus;
    // Recorded frames since the fight ended; 300 of them are 5 s of aftermath.
    int afterFight = 0;
    std::int64_t count = 0;
    std::array<float, 800> l {}, r {};
    // The limit is in sim time and includes the wait before recording starts.
    while (sim.t < limitSeconds && afterFight < 300) {
        sim.step(1.0f / 120.0f);
        sim.step(1.0f / 120.0f);
        // Rendered for unrecorded frames too, so the synth keeps pace with the sim and recording
        // starts with the right sound.
        sound(c, l, r);
        if (!sim.cat)
            break;
        const CatActor& cat = *sim.cat;
        if (recording) {
            if (cat.hasFought)
                ++afterFight;
        } else if (cat.state.is(CatActor::State::crouching)
                   && std::hypot(cat.pos.x - sim.pos.x, cat.pos.y - sim.pos.y) < 512.0f) {
            // The view is fixed here once and does not follow the fight. A cat at (600, 400) and a
            // robot at (900, 500) are 316 units apart, under 512, and give the focus (750, 450).
            focus = (cat.pos + sim.pos) * 0.5f;
            recording = true;
        } else {
            continue; // nothing to see yet: this frame's sound is dropped
        }
        c.left.insert(c.left.end(), l.begin(), l.end());
        c.right.insert(c.right.end(), r.begin(), r.end());
        draw(c);
        // Top left corner of a 1920×1080 window centred on the focus, in target pixels. Focus
        // (750, 450) gives 1800 - 960 = 840 and 1080 - 540 = 540. The clamps keep the window
        // inside the 3840×2160 picture.
        const float x0 = std::clamp(focus.x * 2.4f - 960.0f, 0.0f, 1920.0f);
        const float y0 = std::clamp(focus.y * 2.4f - 540.0f, 0.0f, 1080.0f);
        append(c, *Headless::crop(Headless::readBack(*c.target), std::trunc(x0), std::trunc(y0), 1920, 1080), count++);
    }
    const FilmWriter::Status status = c.film->finish();
    if (count == 0) {
        // No fight came close enough: an empty film would be no film at all, so none is left.
        std::error_code ignored;
        std::filesystem::remove(silent, ignored);
    } else if (status == FilmWriter::Status::completed) {
        ThanksVideo::attachSound(c.left, c.right, silent, to);
    }
    say(fmt::format("fight clip {} frames, status {}", count, int(status)));
    failIfNotCompleted(status, *c.film, to);
}

} // namespace korvel::CatTest
