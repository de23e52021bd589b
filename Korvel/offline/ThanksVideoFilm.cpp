// The thank-you film: the made-up desktop cleaned in time-lapse, the 49 folders that spell "500",
// confetti and the end card, with captions and the synthesizer's sound.

#include "Korvel/offline/ThanksVideo.h"

#include "Korvel/app/Addresses.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Resources.h"
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/platform/QtFiles.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/SpriteFactory.h"
#include "Korvel/stage/Synth.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <system_error>

namespace korvel::ThanksVideo {

namespace {

// The same 16:9 shape as the scene: 1920 / 1600 and 1080 / 900 are both 1.2, so nothing is
// stretched.
constexpr int filmWidth = 1920;
constexpr int filmHeight = 1080;
constexpr std::int64_t filmBitRate = 12'000'000;
// Samples of sound per picture: 48 000 Hz over 60 frames gives 800. The division is between whole
// numbers, so a rate that isn't a multiple of the frame rate would let the sound run short of the
// picture.
constexpr int soundPerFrame = FilmWriter::sampleRate / FilmWriter::framesPerSecond;
// Two of these steps make one film frame of 1/60 s, so two steps per frame is real time.
constexpr float stepDt = 1.0f / 120.0f;
// Seconds of film time, not of simulated time.
constexpr float safetyLimit = 75.0f;

// The upstream project's address as the card's last line shows it, without its scheme.
QString cardAddress()
{
    std::string_view a = Addresses::upstreamRepository;
    if (const auto scheme = a.find("://"); scheme != std::string_view::npos)
        a.remove_prefix(scheme + 3);
    return QString::fromUtf8(a.data(), qsizetype(a.size()));
}

// Times are film seconds, and a caption counts as shown at both its start and its end.
struct Caption {
    std::string text;
    float start = 0, end = 0;
};

const std::vector<SimAudio::Note> landingMelody {
    { 523, 0.1f }, { 659, 0.1f }, { 784, 0.1f }, { 1047, 0.14f }, { 784, 0.09f }, { 1047, 0.09f }, { 1319, 0.34f },
};
const std::vector<SimAudio::Note> cardMelody { { 784, 0.11f }, { 1047, 0.11f }, { 1319, 0.11f }, { 1568, 0.6f } };
constexpr std::array<Vec3, 6> confettiColours { {
    { 0.04f, 0.47f, 0.7f }, { 0.91f, 0.32f, 0.24f }, { 0.98f, 0.76f, 0.16f },
    { 0.2f, 0.72f, 0.47f }, { 0.55f, 0.36f, 0.86f }, { 1, 1, 1 },
} };

// The time-lapse: the long stretches of the run go by faster.
int stepsFor(Phase phase)
{
    // With steps of 1/120 s, 5 per frame runs at 2.5 times real time, 4 at double, 3 at 1.5 times
    // and the default 2 at real time.
    switch (phase) {
    case Phase::scanning: return 5;
    case Phase::cleaning:
    case Phase::hunting:
    case Phase::returning:
    case Phase::docking: return 4;
    case Phase::emptying: return 3;
    default: return 2;
    }
}

using catmath::S;

// Progress and warnings go to standard error, which keeps standard output to the few lines of
// say().
void log(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Used for the progress lines only; the film's course depends on the phase and the flights, not on
// this count.
int itemsLeft(const Sim& sim)
{
    int n = 0;
    for (const Item& item : sim.items)
        n += Sim::remains(item) ? 1 : 0;
    return n;
}

// Sized in pixels rather than points, so the text keeps its size in the film whatever the screen's
// resolution. Fractions are rounded because Qt takes whole pixels here.
QFont systemFont(double pixels, QFont::Weight weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(int(std::lround(pixels)));
    f.setWeight(weight);
    return f;
}

// The clamp keeps alpha within the 0 to 1 that QColor accepts, since callers pass computed
// opacities.
QColor ink(float alpha) { return QColor::fromRgbF(0.07f, 0.07f, 0.07f, std::clamp(alpha, 0.0f, 1.0f)); }

void drawCaption(const Caption& c, float t, QPainter& p)
{
    // One factor covers the 0.3 s after the start, the other the 0.3 s before the end. For the
    // caption from 0.4 to 3.6 their arguments reach 1 at 0.7 and 3.3.
    const float opacity = S((t - c.start) / 0.3f) * S((c.end - t) / 0.3f);
    if (opacity <= 0)
        return;
    const float rise = S((t - c.start) / 0.35f);
    const QFont font = systemFont(34, QFont::DemiBold);
    const QString text = QString::fromStdString(c.text);
    const QFontMetricsF metrics(font);
    const double W = metrics.horizontalAdvance(text), H = metrics.height();
    // The pill adds 34 px on each side of the text and stays centred: text 600 px wide gives x =
    // 626 and a width of 668. Its top moves from 44 to 34 as rise goes from 0 to 1.
    const QRectF pill((filmWidth - W) / 2 - 34, 34 + 10 * (1 - rise), W + 68, H + 28);
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    // A soft shadow under the pill only: rings of falling alpha spread over the blur radius.
    p.setPen(Qt::NoPen);
    constexpr int rings = 13;
    // Each ring carries a thirteenth of the shadow's alpha. The largest reaches 13 px beyond the
    // pill on each side and the smallest 1 px, so they pile up towards the middle and thin out at
    // the rim, all shifted 6 px down.
    for (int k = rings; k >= 1; --k) {
        const double grow = 26.0 * k / rings;
        QPainterPath ring;
        ring.addRoundedRect(pill.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2).translated(0, 6),
                            pill.height() / 2 + grow / 2, pill.height() / 2 + grow / 2);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.28f * opacity / rings));
        p.drawPath(ring);
    }
    p.setBrush(QColor::fromRgbF(0.99f, 0.99f, 0.99f, 0.96f * opacity));
    p.drawPath(shape);

    p.setFont(font);
    p.setPen(ink(opacity));
    // Offsets of 34 and 14 match the padding built into the pill, so change them together. The
    // extra pixel of width leaves room for rounding in the measured text.
    p.drawText(QRectF(pill.x() + 34, pill.y() + 14, W + 1, H), Qt::AlignLeft | Qt::AlignTop, text);
}

// One line of the card, centred across the full width, fading in over 0.35 s from card time
// `from` and rising 18 px into place over 0.45 s.
void cardLine(QPainter& p, const QString& text, const QFont& font, QColor colour, float opacity, float t, float from,
              double top, double height)
{
    // This replaces the alpha of the colour passed in, so only its red, green and blue count.
    colour.setAlphaF(std::clamp(S((t - from) / 0.35f) * opacity, 0.0f, 1.0f));
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, top + 18.0 * double(1 - S((t - from) / 0.45f)), filmWidth, height), Qt::AlignHCenter | Qt::AlignTop,
               text);
}

// The time t is counted from the moment the card's contents may appear. It is negative during the
// first 0.15 s, while the white is already fading in.
void drawCard(float opacity, float t, const QImage& icon, QPainter& p)
{
    if (opacity <= 0)
        return;
    p.fillRect(QRectF(0, 0, filmWidth, filmHeight), QColor::fromRgbF(1, 1, 1, std::min(1.0f, opacity)));
    if (!icon.isNull()) {
        // Saved and restored so that the icon's opacity doesn't carry over to the text lines,
        // which bring their own alpha.
        p.save();
        p.setOpacity(S(t / 0.35f) * opacity);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centred: 870 + 180 / 2 is 960, half the film's width. The lines below have fixed tops,
        // so a missing icon leaves a gap and moves nothing.
        p.drawImage(QRectF(870, 222 + 18 * (1 - S(t / 0.45f)), 180, 180), icon);
        p.restore();
    }
    QFont title = systemFont(76, QFont::DemiBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -1.6);
    cardLine(p, "500 downloads. Thank you!", title, ink(1), opacity, t, 0.12f, 450, 100);
    cardLine(p, "For trusting a tiny robot with your desktop.", systemFont(40, QFont::Medium),
             QColor::fromRgbF(0.55f, 0.55f, 0.54f), opacity, t, 0.5f, 566, 60);
    cardLine(p, cardAddress(), systemFont(30, QFont::Medium), ink(1), opacity, t, 1.0f, 716, 44);
}

// 640 confetti chips bursting upwards from above the dock.
void burstConfetti(Sim& sim)
{
    // The random values are drawn in separate statements, which fixes their order.
    for (int k = 0; k < 640; ++k) {
        // The scene's y axis points down, so these angles, all with a negative sine, send the
        // chips upwards. The 0.12 rad left out at each end keeps them off the horizontal.
        const float a = sim.uniform(-std::numbers::pi_v<float> + 0.12f, -0.12f);
        const float speed = sim.uniform(260, 1500);
        // Multiplying by 5.99 rather than 6 keeps the index at 5 or less even when the draw is
        // exactly 1.
        const Vec3 c = confettiColours[std::size_t(sim.uniform(0, 1) * 5.99f)];
        const float dx = sim.uniform(-50, 50);
        const float life = sim.uniform(1.4f, 3.3f);
        const float size = sim.uniform(6, 13);
        sim.trimParticles();
        Particle particle;
        particle.pos = sim.dockPos + Vec2 { dx, -100 };
        particle.vel = Vec2 { std::cos(a), std::sin(a) } * speed;
        particle.life = life;
        particle.maxLife = life;
        particle.size = size;
        particle.color = { c.x, c.y, c.z, 1 };
        particle.chip = 1;
        particle.ang = sim.uniform(0, 6.28f);
        sim.particles.push_back(particle);
    }
}

QImage loadIcon()
{
    const std::filesystem::path file = resources::find(iconResource);
    // Opened by its raw path: a resource folder whose name is not UTF-8 still loads.
    QImage icon;
    // A null format lets Qt recognise the image type by its contents. A file that can't be opened
    // leaves the icon null, like one that can't be decoded.
    if (auto device = QtFiles::openForReading(file))
        icon.load(device.get(), nullptr);
    if (icon.isNull())
        log(fmt::format("plumeta: aviso: no se pudo leer el icono de la película ({}); la tarjeta final va sin él",
                        file.string()));
    // Converting a null image gives a null image, which drawCard() tests for.
    return icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

[[noreturn]] void throwWriterError(const FilmWriter& film, const std::string& to, int code)
{
    // The writer's own message, when it has one, decides for a FilmError; the numeric code is
    // thrown only when there is no text to show.
    const std::string error = film.error();
    if (!error.empty())
        throw FilmError(fmt::format("la película {} no se pudo escribir: {}", to, error));
    throw KorvelError(code);
}

} // namespace

void render(const std::string& to, const std::optional<std::string>& frames, const Pace& pace)
{
    std::unique_ptr<Renderer> renderer;
    try {
        renderer = std::make_unique<Renderer>(Headless::device(), view);
    } catch (const RendererError& e) {
        throw OfflineError(e.what());
    }
    renderer->wall = renderer->texture(floor());
    // Both settings are shared state, set before the sprites are built and the simulation is made,
    // and they keep these values afterwards. The 800 is the middle of the 1600-point view and must
    // agree with the dock zone that entries() keeps free.
    SpriteFactory::darkLabels = true;
    Sim::dockXOverride = 800.0f;

    std::vector<DesktopEntry> desk = entries();
    const std::vector<Vec2> slots = digitSlots();
    say(fmt::format("files on the floor: {} of which folders for the number: {}", desk.size(), slots.size()));
    // The sprites are built before desk is moved into the simulation below; after the move it
    // can't be relied on.
    const std::vector<SpriteFactory::Sprite> sprites = Offline::buildSprites(desk, *renderer);

    auto synth = std::make_shared<Synth>();
    Sim sim(view, Vec2 { 0, 0 }, view, std::move(desk));
    // Sprite and item are matched by index, so this needs the simulation to keep the order of the
    // desktop entries.
    for (std::size_t i = 0; i < sprites.size() && i < sim.items.size(); ++i)
        sim.items[i].color = sprites[i].average;
    sim.audio = synth;
    sim.speedScale = 2.1f;
    sim.binCapacity = 100'000;
    sim.emptyCap = 1.7f;
    sim.intakeWidth = 1.4f;
    sim.laneSpacing = 2.5f;
    // The first items are the folders that entries() puts in front, one per slot, so item k flies
    // to slot k.
    const std::size_t digits = std::min(slots.size(), sim.items.size());

    auto target = Headless::renderTarget(filmWidth, filmHeight);
    // The pictures go into a file of their own because attachSound() later builds the final film
    // from it.
    const std::string silent = to + ".video.mp4";
    for (const std::string& stale : { to, silent, to + ".audio.m4a" }) {
        // A file that isn't there is no error. Clearing all three first keeps an old film from
        // passing for the result of a run that fails.
        std::error_code ignored;
        std::filesystem::remove(stale, ignored);
    }
    // The icon is read before the writer starts, so that a missing one is said before any work.
    const QImage icon = loadIcon();
    FilmSettings settings;
    settings.width = filmWidth;
    settings.height = filmHeight;
    settings.bitRate = filmBitRate;
    settings.bt709 = true;
    auto film = FilmWriter::create(silent, settings);

    std::vector<Caption> captions { { "500 of you downloaded Korvel.", 0.4f, 3.6f } };
    Phase previous = sim.phase;
    // The flags form a one-way chain: launchPending falls when the run is done and raises
    // awaitingLanding, which falls when the folders land and raises cardPending. Each stage
    // therefore starts once.
    bool secondCaption = false, launchPending = true, awaitingLanding = false, cardPending = false;
    bool endChirpPending = true;
    float landedAt = 0, cardStart = 0, nextStill = 0;
    std::optional<float> endTime;
    std::vector<float> left, right;
    std::array<float, soundPerFrame> l {}, r {};
    std::int64_t written = 0;

    // Time is computed from the frame number instead of being summed, so rounding errors don't
    // build up.
    for (std::int64_t i = 0; pace.frameCap <= 0 || i < pace.frameCap; ++i) {
        const float t = float(i) / 60.0f;
        const int steps = stepsFor(sim.phase);
        // The phase is read once before stepping, so a change of phase alters the pace from the
        // next frame. A factor below 1 counts as 1. With a factor of 3, cleaning takes 4 * 3 = 12
        // steps, or 0.1 s of simulation per frame.
        for (int k = 0; k < steps * std::max(1, pace.stepsTimes); ++k)
            sim.step(stepDt);
        // Applied after the steps and before drawing, so no frame shows a higher value.
        sim.scanActive = std::min(sim.scanActive, 0.38f);

        if (sim.phase != previous) {
            log(fmt::format("{:5.1f}s -> {} left={}", t, phaseName(sim.phase), itemsLeft(sim)));
            previous = sim.phase;
        }
        // Waiting beyond 3.9 s keeps this caption clear of the first one, which ends at 3.6 s.
        if (!secondCaption && sim.phase == Phase::cleaning && t > 3.9f) {
            captions.push_back({ "That\u2019s a lot of messy desktops.", t, t + 3.2f });
            secondCaption = true;
        }
        if (launchPending && sim.phase == Phase::done) {
            launchPending = false;
            synth->setMotorTarget(0);
            synth->setLoadTarget(0);
            synth->setRoarTarget(0.4f);
            captions.push_back({ "And when it had tidied up\u2026", t + 0.1f, t + 2.5f });
            // The pairs point into sim.items, so that container must not grow or shrink before
            // launch() has used them.
            std::vector<std::pair<Item*, Vec2>> pairs;
            for (std::size_t k = 0; k < digits; ++k)
                pairs.emplace_back(&sim.items[k], slots[k]);
            const Vec2 bag = sim.bagPoint();
            // Folders that were collected start from the bag; one still lying outside starts from
            // its own place.
            sim.launch(pairs, [bag](const Item& item) { return item.inDock ? bag : item.icon.pos; }, Flight::toTidy, 1.7f);
            sim.bagFill = 0.9f;
            awaitingLanding = true;
        }
        if (awaitingLanding) {
            // This check also runs in the frame of the launch, so it relies on launch() having
            // given the items a flight other than none at once.
            bool landed = true;
            for (std::size_t k = 0; k < digits; ++k)
                landed = landed && sim.items[k].flight == Flight::none;
            if (landed) {
                for (std::size_t k = 0; k < digits; ++k)
                    sim.items[k].protected_ = true;
                synth->setRoarTarget(0);
                burstConfetti(sim);
                synth->chirp(landingMelody);
                captions.push_back({ "Thank you.", t + 0.1f, t + 2.7f });
                // The card starts just as the "Thank you." caption ends.
                cardStart = t + 2.7f;
                cardPending = true;
                landedAt = t;
                awaitingLanding = false;
            }
        }
        if (cardPending) {
            // The hop wave crosses "500" from left to right between 0.1 s and 0.85 s.
            const float d = t - landedAt;
            for (std::size_t k = 0; k < digits; ++k) {
                // Slots span x from 320 to 1280, so the delay runs from 0.1 to 0.85 s. The 320 and
                // 960 must follow digitSlots().
                const float v = 0.1f + 0.75f * (slots[k].x - 320.0f) / 960.0f;
                // The window is one frame wide, so each folder hops once. At x = 800 the delay is
                // 0.475 s, which falls in the 29th frame after the landing.
                if (d - 1.0f / 60.0f < v && v <= d) {
                    sim.items[k].icon.vel.y -= 720.0f;
                    sim.items[k].icon.angV += sim.uniform(-3, 3);
                }
            }
        }

        auto cb = renderer->queue->commandBuffer();
        renderer->encode(sim, *target, *cb, float(steps) / 120.0f);
        cb->commit();
        // Reading back has to wait until the GPU has finished the picture.
        cb->waitUntilCompleted();
        const Bitmap picture = Headless::readBack(*target);
        std::vector<std::uint8_t> pixels(picture.bytes()->begin(), picture.bytes()->end());
        // QImage wraps the pixel buffer without copying it, so the painter draws straight into
        // what the film gets. The inner scope ends the painter before the buffer is used.
        QImage canvas(pixels.data(), filmWidth, filmHeight, picture.bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            for (const Caption& c : captions)
                if (c.start <= t && t <= c.end)
                    drawCaption(c, t, p);
            if (cardPending && t >= cardStart) {
                const float c = t - cardStart;
                // The white reaches full strength 0.5 s after the card starts; the contents run
                // 0.15 s behind it.
                drawCard(S(std::min(1.0f, std::max(0.0f, 2 * c))), c - 0.15f, icon, p);
                if (endChirpPending && c > 0.55f) {
                    endChirpPending = false;
                    // Setting the end time here leaves about 3.2 s for the melody and for reading
                    // the card.
                    endTime = cardStart + 3.8f;
                    synth->setMotorTarget(0);
                    synth->setLoadTarget(0);
                    synth->chirp(cardMelody);
                }
            }
        }

        // Taken after painting and before the pixels are moved into the film, so a still shows
        // captions and card as the film does.
        if (frames && t >= nextStill) {
            nextStill += 1.5f;
            Headless::writeImage(Bitmap(filmWidth, filmHeight, pixels, picture.bytesPerRow()),
                                 *frames + fmt::format("/t{:05.1f}.jpg", t), Headless::ImageFormat::jpeg, 80);
        }

        // Waiting runs the main queue in slices of 2 ms, so work queued there can go on. The
        // status test is what ends the loop if the writer fails.
        while (!film->ready()) {
            if (film->status() == FilmWriter::Status::failed)
                throwWriterError(*film, to, 2);
            dispatch::runMainFor(std::chrono::milliseconds(2));
        }
        // The buffer is handed over here; canvas still points at it and must not be used from now
        // on.
        if (!film->appendFrame(std::move(pixels), std::size_t(picture.bytesPerRow()), i))
            throwWriterError(*film, to, 2);
        ++written;

        if (i % 60 == 0)
            log(fmt::format("film {:.0f}s  phase {}  left {}", t, phaseName(sim.phase), itemsLeft(sim)));

        // Cleared so that nothing of the previous frame's sound can remain.
        l.fill(0);
        r.fill(0);
        synth->render(soundPerFrame, l.data(), r.data());
        // Full volume until the closing melody starts, then a fall to silence over the last 0.6 s:
        // 0.3 s before the end the gain is 0.5, and 0.4 after the fixed factor of 0.8.
        const float gain = endChirpPending ? 1.0f : std::clamp((endTime.value_or(t) - t) / 0.6f, 0.0f, 1.0f);
        for (int k = 0; k < soundPerFrame; ++k) {
            left.push_back(l[std::size_t(k)] * gain * 0.8f);
            right.push_back(r[std::size_t(k)] * gain * 0.8f);
        }

        // Tested after picture and sound are stored, so both tracks include this last frame.
        if (endTime && t >= *endTime)
            break;
        if (t > safetyLimit) {
            say("safety stop");
            break;
        }
    }

    // The silent film must be complete on disk before attachSound() reads it.
    if (film->finish() != FilmWriter::Status::completed)
        throwWriterError(*film, to, 3);
    attachSound(left, right, silent, to);
    log(fmt::format("film {:.1f}s written", double(written) / 60.0));
}

} // namespace korvel::ThanksVideo
