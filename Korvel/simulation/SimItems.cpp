// The items on the floor: icon and label bodies moved by the robot's suction field, its side brushes
// and its rim; swallowing into the bin with a burst of chips; loosened labels that flutter about; the
// springs of protected items; and the push apart of agitated icons.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

using namespace tuning;

// Turns back towards upright, the slower the more agitated; the spin decays. The two factors that do
// not depend on the body are worked out once per step (see SpinFactors).
struct SpinFactors {
    explicit SpinFactors(float dt)
        : dt(dt)
        , decay(std::exp(-3.2f * dt))
        , calm(1.0f - std::exp(-0.6f * dt * (1.0f - 0.0f)))
    {
    }
    float dt;
    float decay; // of the spin rate
    float calm;  // the upright pull of a body without agitation
};

void spinRule(Body& b, const SpinFactors& k)
{
    float turned = b.ang + b.angV * k.dt;
    b.angV *= k.decay;
    float pull = b.agit == 0.0f ? k.calm : 1.0f - std::exp(-0.6f * k.dt * (1.0f - b.agit));
    b.ang = turned - pull * turned;
}

void agitationDecay(Body& b, float dt)
{
    b.agit = std::max(0.0f, b.agit - 1.7f * dt);
}

// Drawn into the intake over `time` seconds, faster as it goes.
void swallowRule(Body& b, Vec2 intake, float time, float dt)
{
    float p = std::min(1.0f, b.pull + dt / time);
    float k = 1.0f - std::exp(-dt * (9.0f * p * p + 2.5f));
    b.pos += (intake - b.pos) * k;
    b.ang += b.angV * dt;
    b.agit = 1;
    b.pull = p;
    if (p >= 1.0f) {
        b.gone = true;
        b.ingesting = false;
    }
}

// Beyond this distance from the robot's centre no part of the field reaches a body: the suction
// reaches 230 from the intake, which lies 73.6 ahead; brushes, mouth and rim are closer still.
constexpr float fieldReach = suctionReach + intakeAhead + 2.0f;

} // namespace

void Sim::updateItems(float dt)
{
    const bool on = sucking();
    const Vec2 in = intake();

    swallowing = 0;
    for (const Item& item : items) {
        if (item.icon.ingesting)
            ++swallowing;
    }

    const float iconDamp = std::exp(-5.5f * dt);
    const float labelDamp = std::exp(-3.6f * dt);
    const float springDamp = std::exp(-7.0f * dt);
    const SpinFactors spin(dt);

    m_agitated.clear();
    for (Item& item : items) {
        item.ping = std::max(0.0f, item.ping - 1.3f * dt);
        item.land = std::max(0.0f, item.land - 4.0f * dt);

        if (item.flight != Flight::none) {
            updateFlight(item, dt);
            continue;
        }
        if (item.inBin || item.inDock)
            continue;

        Body& icon = item.icon;
        if (item.protected_) {
            // Pushed by the rim like anything else, then sprung back to its place; its label stays on.
            applyField(icon, item.mass, false, dt);
            icon.vel += (item.rest - icon.pos) * 26.0f * dt;
            icon.pos += icon.vel * dt;
            icon.vel *= springDamp;
            spinRule(icon, spin);
            agitationDecay(icon, dt);
            continue;
        }

        if (!icon.gone) {
            if (item.grabbed) {
                icon.agit = std::max(icon.agit, 0.25f);
            } else if (icon.ingesting) {
                swallowRule(icon, in, item.ingestTime, dt);
                heavy = std::max(heavy, std::clamp((item.mass - 1.8f) / 3.2f, 0.0f, 1.0f));
                if (item.mass > heavyMass)
                    shake = std::max(shake, 0.28f * item.mass / 6.0f);
                if (icon.gone) {
                    item.inBin = true;
                    binCount += 1;
                    binBytes += item.entry.bytes;
                    collected += 1;
                    collectedBytes += item.entry.bytes;
                    if (item.mass > heavyMass)
                        chirp({ { 392.0f, 0.05f } });
                }
            } else {
                if (applyField(icon, item.mass, on, dt))
                    startIngest(item, BodyKey::icon);
                icon.pos += icon.vel * dt;
                icon.vel *= iconDamp;
                spinRule(icon, spin);
                agitationDecay(icon, dt);
                pushOutOfDockItem(icon);
                clampItem(icon, iconPad);
            }
            if (icon.agit > 0.02f)
                m_agitated.push_back(&item);
        }

        if (item.labelAttached) {
            // The threshold lies between 0.37 and 0.87; below that the sine need not be taken.
            if (icon.agit > 0.37f && icon.agit > 0.62f + 0.25f * std::sin(13.0f * icon.seed))
                detachLabel(item);
            if (item.labelAttached)
                continue;
        }
        Body& label = item.label;
        if (label.gone)
            continue;
        if (label.ingesting) {
            swallowRule(label, in, labelSwallowTime, dt);
            continue;
        }
        if (applyField(label, labelMass, on, dt))
            startIngest(item, BodyKey::label);
        if (icon.gone) {
            // Left behind by its icon: swallowed by itself. Items in the bin are not updated, so this
            // acts only in the step in which the icon is swallowed.
            item.labelLost += dt;
            if (item.labelLost > labelLostTime || korvel::distance(label.pos, in) < labelLostReach)
                startIngest(item, BodyKey::label);
        }
        label.pos += label.vel * dt;
        label.vel *= labelDamp;
        spinRule(label, spin);
        agitationDecay(label, dt);
        label.vel += Vec2(std::sin(7.0f * t + label.seed), std::cos(2.0f * label.seed + 5.3f * t)) * (60.0f * label.agit * dt);
        clampItem(label, labelPad);
    }

    // Agitated icons push each other apart; skipped for large crowds to bound the pair tests.
    const int n = static_cast<int>(m_agitated.size());
    if (n >= separationMin && n <= separationMax) {
        for (int i = 0; i < n; ++i) {
            Item& a = *m_agitated[i];
            for (int j = i + 1; j < n; ++j) {
                Item& b = *m_agitated[j];
                if (a.icon.ingesting || b.icon.ingesting || a.grabbed || b.grabbed)
                    continue;
                Vec2 d = b.icon.pos - a.icon.pos;
                float len = length(d);
                if (len > 0.01f && len < separation) {
                    Vec2 nrm = d / len;
                    float p = (separation - len) * 7.0f * dt;
                    a.icon.pos -= nrm * p / a.mass;
                    b.icon.pos += nrm * p / b.mass;
                }
            }
        }
    }
}

bool Sim::applyField(Body& body, float mass, bool on, float dt)
{
    const Vec2 d = body.pos - pos;
    if (!(lengthSquared(d) < fieldReach * fieldReach))
        return false;

    const float c = std::cos(heading), s = std::sin(heading);
    const Vec2 h(c, s);
    const Vec2 side(-s, c);
    const float fwd = dot(d, h);

    if (on) {
        const Vec2 in = pos + h * intakeAhead;
        const float di = korvel::distance(in, body.pos);
        if (di < suctionReach) {
            float a = std::clamp((fwd + suctionRampBack) / suctionRampLength, 0.0f, 1.0f);
            float sm = a * a * (3.0f - 2.0f * a);
            float fall = 1.0f - di / suctionReach;
            body.vel += (in - body.pos).unit() * ((0.2f + 0.8f * sm) * suctionGain * fall * fall / mass * dt);
            body.agit = std::max(body.agit, 1.15f * sm * fall);
        }
        const Vec2 front = pos + h * brushAhead;
        const Vec2 offset = side * brushSide;
        const Vec2 centres[2] = { front + offset, front - offset };
        for (int k = 0; k < 2; ++k) {
            const float r = korvel::distance(body.pos, centres[k]);
            if (!(r < brushRadius))
                continue;
            const float sign = k == 0 ? -1.0f : 1.0f;
            Vec2 u = (body.pos - centres[k]).unit();
            float g = 1.0f - r / brushRadius;
            Vec2 tangent(-u.y, u.x);
            Vec2 inward = (in - body.pos).unit() * brushIn;
            body.vel += (tangent * (sign * brushSweep) + inward) * (g * dt / mass);
            body.angV += sign * brushSpin * g * dt / mass;
            body.agit = std::max(body.agit, 0.5f + 0.5f * g);
        }
    }

    if (!picked) {
        const float dl = length(d);
        if (on && fwd > mouthAhead && std::fabs(dot(d, side)) < intakeWidth * R && dl < mouthReach)
            return true;
        if (dl < rimRadius) {
            Vec2 u = d.unit();
            body.pos = pos + u * rimRadius;
            float vn = v * dot(h, u);
            if (vn > 0.0f)
                body.vel += u * (1.1f * vn);
            body.angV += 0.012f * v * (u.x * s - u.y * c);
            body.agit = std::max(body.agit, 0.5f);
        }
    }
    return false;
}

void Sim::startIngest(Item& item, BodyKey which)
{
    Body& body = item.body(which);
    if (body.ingesting || item.protected_)
        return;
    body.ingesting = true;
    body.pull = 0.001f;
    if (which == BodyKey::label)
        return;

    if (item.labelAttached)
        detachLabel(item);
    sound([&](SimAudio& a) { a.ingest(item.mass); });
    if (item.mass > clogMass)
        clogEvents += 1;

    const int chips = static_cast<int>(std::floor(4.0f * item.mass)) + 6;
    const Vec2 dir = (intake() - item.icon.pos).unit();
    for (int i = 0; i < chips; ++i) {
        float phi = uniform(-1.2f, 1.2f);
        float ox = uniform(-24.0f, 24.0f);
        float oy = uniform(-24.0f, 24.0f);
        float speed = uniform(80.0f, 300.0f);
        float life = uniform(0.2f, 0.5f);
        float size_ = uniform(2.0f, 5.0f);
        trimParticles();
        float a = uniform(0.0f, 6.28f);
        float cp = std::cos(phi), sp = std::sin(phi);
        Particle p;
        p.pos = item.icon.pos + Vec2(ox, oy);
        p.vel = Vec2(dir.x * cp - dir.y * sp, dir.x * sp + dir.y * cp) * speed;
        p.life = p.maxLife = life;
        p.size = size_;
        p.color = Vec4(item.color, 0.95f);
        p.chip = 1;
        p.ang = a;
        particles.push_back(p);
    }
}

void Sim::detachLabel(Item& item)
{
    item.labelAttached = false;
    Body& icon = item.icon;
    Body& label = item.label;
    label.pos = icon.pos + Vec2(-tuning::labelBelow * std::sin(icon.ang), tuning::labelBelow * std::cos(icon.ang));
    label.vel = icon.vel;
    label.ang = icon.ang;
    label.angV = uniform(-5.0f, 5.0f);
}

void Sim::pushOutOfDockItem(Body& body) const
{
    const Vec2 d = body.pos - dockPos;
    const float along = dot(d, dockOut);
    const float lat = std::fabs(dot(d, Vec2(-dockOut.y, dockOut.x)));
    if (along > -dockItemBehind && along < dockItemAhead && lat < dockItemSide) {
        body.pos += dockOut * (dockItemAhead - along);
        body.vel += dockOut * 60.0f;
    }
}

void Sim::clampItem(Body& body, float pad) const
{
    const float lo[2] = { pad, wall.min.y + pad };
    const float hi[2] = { size.x - pad, wall.max.y - pad };
    float* p[2] = { &body.pos.x, &body.pos.y };
    float* vel[2] = { &body.vel.x, &body.vel.y };
    for (int k = 0; k < 2; ++k) {
        if (*p[k] < lo[k]) {
            *p[k] = lo[k];
            *vel[k] = 0.4f * std::fabs(*vel[k]);
        }
        if (*p[k] > hi[k]) {
            *p[k] = hi[k];
            *vel[k] = -0.4f * std::fabs(*vel[k]);
        }
    }
}

} // namespace korvel
