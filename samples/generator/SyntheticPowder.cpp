/*
 * Turns a recipe into a grey image in fixed steps: particles are placed, drawn into two per-pixel
 * planes of coverage and level, mixed with the background under uneven light, blurred, then given
 * noise and rounded to 8 bits. One random generator, seeded from the recipe, serves placement
 * first and pixel noise last, so adding, removing or reordering a draw changes what follows for
 * the same seed. Placement gives up on particles that find no room, so the recipe's counts are
 * upper limits.
 */
#include "SyntheticPowder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace qel::samples {

namespace {

class Random {
public:
    explicit Random(std::uint32_t seed)
        : m_engine(seed)
    {
    }
    // Uniform in [0, 1).
    double uniform() { return m_engine() / 4294967296.0; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    // Standard normal (Box-Muller).
    double normal()
    {
        // Flipping the range keeps 0 out of the logarithm, which would be infinite there. The two
        // draws are separate statements so that their order is fixed.
        const double u = 1.0 - uniform(); // (0, 1]
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }

private:
    std::mt19937 m_engine;
};

struct Particle {
    double x = 0;
    double y = 0;
    double radius = 0;
    double harmonic[3] = {}; // amplitudes of the 2nd, 3rd and 4th harmonic of the outline
    double phase[3] = {};
    double level = 0; // its own grey level
    // The outline's largest reach, for placement and the bounding box.
    double reach() const
    {
        // Each cosine in the outline is at most 1 in size, so the sum of the amplitudes bounds it:
        // radius 10 with 0.1, -0.05 and 0.03 gives 11.8.
        return radius * (1 + std::abs(harmonic[0]) + std::abs(harmonic[1]) + std::abs(harmonic[2]));
    }
};

// Both size branches use the same number of draws, so a particle always takes 14 numbers from the
// generator, whatever its kind.
Particle makeParticle(const PowderRecipe& recipe, Random& random, double x, double y)
{
    Particle p;
    p.x = x;
    p.y = y;
    if (random.uniform() < recipe.coarseShare)
        p.radius = recipe.coarseRadius * std::exp(0.25 * random.normal());
    else
        p.radius = recipe.medianRadius * std::exp(recipe.radiusSpread * random.normal());
    // The log-normal tail has no useful limit of its own. The clamp needs 4 * coarseRadius to be
    // at least 1.2.
    p.radius = std::clamp(p.radius, 1.2, 4.0 * recipe.coarseRadius);
    for (int k = 0; k < 3; ++k) {
        // Higher harmonics get weaker: an irregularity of 0.10 gives spreads of 0.10, 0.05 and
        // 0.033.
        p.harmonic[k] = recipe.irregularity * random.normal() / (k + 1);
        p.phase[k] = random.between(0, 2 * std::numbers::pi);
    }
    // Particles differ a little in how much light they scatter or absorb.
    p.level = recipe.particleLevel
        + 0.08 * (recipe.particleLevel - recipe.background) * random.normal();
    return p;
}

// Compares circles of full reach rather than true outlines, so it may reject a pair that would
// just fit but never accepts one closer than the gap. The cost grows with the number placed.
bool overlapsAny(const Particle& candidate, const std::vector<Particle>& placed, double gap)
{
    return std::any_of(placed.begin(), placed.end(), [&](const Particle& other) {
        return std::hypot(candidate.x - other.x, candidate.y - other.y)
            < candidate.reach() + other.reach() + gap;
    });
}

// Separate particles first, then touching clusters: each new member of a cluster sits against
// a member already placed, overlapping it a little, as powder grains clump.
std::vector<Particle> placeParticles(const PowderRecipe& recipe, Random& random)
{
    std::vector<Particle> placed;
    const double margin = recipe.medianRadius; // some particles are cut by the image border
    auto somewhere = [&] {
        // The braces guarantee that x is drawn before y; function arguments would leave the order
        // to the compiler.
        return std::pair {random.between(-margin, recipe.width + margin),
            random.between(-margin, recipe.height + margin)};
    };
    for (int i = 0; i < recipe.singles; ++i) {
        // Each attempt draws a new size and shape as well as a new place. After 40 failures the
        // particle is left out, which keeps a crowded recipe from looping forever.
        for (int attempt = 0; attempt < 40; ++attempt) {
            const auto [x, y] = somewhere();
            Particle p = makeParticle(recipe, random, x, y);
            if (!overlapsAny(p, placed, 2.0)) {
                placed.push_back(p);
                break;
            }
        }
    }
    for (int c = 0; c < recipe.clusters; ++c) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const auto [x, y] = somewhere();
            Particle seed = makeParticle(recipe, random, x, y);
            if (overlapsAny(seed, placed, 2.0))
                continue;
            // The cluster stays out of placed until it is complete, because its members overlap
            // one another and would fail the test against placed.
            std::vector<Particle> cluster {seed};
            const int members = 2 + int(random.uniform() * 5);
            for (int m = 1; m < members; ++m) {
                // This reference points into cluster, so it must not be used after the push_back
                // below, which may move the elements.
                const Particle& anchor
                    = cluster[std::size_t(random.uniform() * double(cluster.size()))];
                const double angle = random.between(0, 2 * std::numbers::pi);
                // Made at the origin first, since its distance from the anchor depends on the
                // radius drawn here.
                Particle p = makeParticle(recipe, random, 0, 0);
                const double distance = 0.85 * (anchor.radius + p.radius);
                p.x = anchor.x + distance * std::cos(angle);
                p.y = anchor.y + distance * std::sin(angle);
                // A member that hits an earlier particle is skipped without another try, so a
                // cluster can end up smaller than drawn, even a lone seed.
                if (!overlapsAny(p, placed, 2.0))
                    cluster.push_back(p);
            }
            placed.insert(placed.end(), cluster.begin(), cluster.end());
            break;
        }
    }
    return placed;
}

// Soft coverage of every pixel by the particles (0..1) and the level the covering particle
// shows there, its middle shaded like a lit grain.
void drawParticles(const PowderRecipe& recipe, const std::vector<Particle>& particles,
    std::vector<float>& coverage, std::vector<float>& level)
{
    const double edge = recipe.edgeWidth;
    for (const Particle& p : particles) {
        // The soft edge extends half an edge width beyond the outline, so this margin is ample.
        // For a particle wholly outside the image the clamped box is empty and the loops do not
        // run.
        const double reach = p.reach() + 2 * edge;
        const int x0 = std::max(0, int(std::floor(p.x - reach)));
        const int x1 = std::min(recipe.width - 1, int(std::ceil(p.x + reach)));
        const int y0 = std::max(0, int(std::floor(p.y - reach)));
        const int y1 = std::min(recipe.height - 1, int(std::ceil(p.y + reach)));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - p.x;
                const double dy = y - p.y;
                const double distance = std::hypot(dx, dy);
                const double angle = std::atan2(dy, dx);
                double outline = p.radius;
                for (int k = 0; k < 3; ++k)
                    outline += p.radius * p.harmonic[k] * std::cos((k + 2) * angle + p.phase[k]);
                // Half covered on the outline itself, falling linearly across the edge width: with
                // 1.6, full from 0.8 pixels inside and none from 0.8 outside. The edge width must
                // be above 0.
                const double cover = std::clamp((outline - distance) / edge + 0.5, 0.0, 1.0);
                if (cover <= 0)
                    continue;
                const std::size_t at = std::size_t(y) * std::size_t(recipe.width) + std::size_t(x);
                // Strong harmonics can shrink the outline to zero or below; the floor of 0.5 keeps
                // the division valid, and the clamp keeps the square root real.
                const double depth = std::clamp(distance / std::max(outline, 0.5), 0.0, 1.0);
                const double dome = std::sqrt(1.0 - depth * depth);
                const double shaded
                    = p.level + recipe.shading * (p.level - recipe.background) * (dome - 0.5);
                // Coverage is not added up where particles overlap: the strongest wins, and on a
                // tie, as where both cover fully, the one drawn later.
                if (cover >= coverage[at]) {
                    coverage[at] = float(cover);
                    level[at] = float(shaded);
                }
            }
        }
    }
}

// The optics' own slight blur: a 3 x 3 binomial kernel, the border repeated.
std::vector<float> blurred(const std::vector<float>& image, int width, int height)
{
    std::vector<float> out(image.size());
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return image[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The weights 4, 2 and 1 add up to 16, so an even area keeps its level. Results go to
            // a separate image because neighbours must be read unblurred.
            const float sum = 4 * at(x, y)
                + 2 * (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) + at(x - 1, y - 1)
                + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sum / 16;
        }
    }
    return out;
}

} // namespace

ImageData renderPowder(const PowderRecipe& recipe)
{
    Random random(recipe.seed);
    const std::vector<Particle> particles = placeParticles(recipe, random);

    const std::size_t pixels = std::size_t(recipe.width) * std::size_t(recipe.height);
    std::vector<float> coverage(pixels, 0.0f);
    std::vector<float> level(pixels, float(recipe.background));
    drawParticles(recipe, particles, coverage, level);

    std::vector<float> scene(pixels);
    for (int y = 0; y < recipe.height; ++y) {
        for (int x = 0; x < recipe.width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(recipe.width) + std::size_t(x);
            // u and v run from -0.5 to just under 0.5, so the factors of 2 make a tilt of 0.10
            // span about 0.9 to 1.1, and a vignetting of 0.12 leave 0.88 in the corner.
            const double u = double(x) / recipe.width - 0.5;
            const double v = double(y) / recipe.height - 0.5;
            const double light = (1 + recipe.tiltX * u * 2 + recipe.tiltY * v * 2)
                * (1 - recipe.vignetting * 2 * (u * u + v * v));
            const double value = recipe.background + coverage[at] * (level[at] - recipe.background);
            scene[at] = float(light * value);
        }
    }
    // Blurring comes before the noise; the other way round it would smooth the noise and tie
    // neighbouring pixels together.
    scene = blurred(scene, recipe.width, recipe.height);

    ImageData image(recipe.width, recipe.height, 8, 0);
    for (int y = 0; y < recipe.height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < recipe.width; ++x) {
            const double value = scene[std::size_t(y) * std::size_t(recipe.width) + std::size_t(x)];
            // Variances add, not sigmas: at level 215 the defaults give 9 + 12.9 = 21.9, a sigma
            // of about 4.7.
            const double sigma = std::sqrt(
                recipe.readNoise * recipe.readNoise + recipe.shotNoise * std::max(value, 0.0));
            const double noisy = value + sigma * random.normal();
            // Clamped before the narrowing cast, as 256 would otherwise wrap round to 0.
            row[x] = std::uint8_t(std::clamp(std::lround(noisy), 0L, 255L));
        }
    }
    return image;
}

} // namespace qel::samples
