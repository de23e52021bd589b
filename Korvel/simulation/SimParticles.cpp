// Dust streaming into the robot while it sucks, and the ageing and motion of every particle. Removal
// moves the last particle into the freed slot, so the list needs no shifting.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Tuning.h"

#include <cmath>

namespace korvel {

using namespace tuning;

void Sim::trimParticles()
{
    if (particles.size() > static_cast<std::size_t>(particleCap))
        particles.erase(particles.begin(), particles.begin() + particleTrim);
}

void Sim::updateParticles(float dt)
{
    const bool on = sucking();

    if (on && !picked) {
        // About 44 a second: the fraction carries over as the chance of one more this step.
        float k = dustRate * dt + uniform(0.0f, 1.0f);
        while (k >= 1.0f) {
            k -= 1.0f;
            float a = uniform(-1.25f, 1.25f);
            float r = uniform(101.2f, 179.4f);
            float speed = uniform(60.0f, 140.0f);
            float life = uniform(0.25f, 0.5f);
            float size_ = uniform(0.8f, 2.0f);
            trimParticles();
            Particle p;
            p.pos = pos + Vec2(std::cos(heading + a), std::sin(heading + a)) * r;
            p.vel = (pos - p.pos).unit() * speed;
            p.life = p.maxLife = life;
            p.size = size_;
            p.color = Vec4(1.0f, 1.0f, 1.0f, 0.34f);
            p.chip = 0;
            p.ang = uniform(0.0f, 6.28f);
            particles.push_back(p);
        }
    }

    const Vec2 in = intake();
    const float damp = std::exp(-2.4f * dt);
    std::size_t i = 0;
    while (i < particles.size()) {
        Particle& p = particles[i];
        p.life -= dt;
        if (p.life <= 0.0f) {
            // The last particle takes this slot and is handled next.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        if (on) {
            Vec2 d = in - p.pos;
            float len = length(d);
            if (len < particlePullReach)
                p.vel += d.unit() * (particlePull * (1.0f - len / particlePullReach) * dt);
            if (len < particleEaten)
                p.life = 0; // eaten: removed in the next step
        }
        p.vel *= damp;
        p.pos += p.vel * dt;
        p.ang += chipSpin * p.chip * dt;
        ++i;
    }
}

} // namespace korvel
