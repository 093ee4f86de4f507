// Writes the demo sounds the program comes with: every sound of the demo
// table synthesised from a fixed recipe (drums, basses, keys, pads, synths,
// textures and three drum loops), packed into the demo archive, and the
// archive's size and SHA-256 as a source file the program is built with.
// The same recipe gives the same bytes on every build, so the pinned digest
// holds; the source is rewritten only when it changes.
//
// Usage: DemoSoundsGenerator ARCHIVE PIN_SOURCE

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VelkCore/Features/Demo/DemoArchive.hpp"
#include "VelkCore/Features/Demo/DemoSounds.hpp"

namespace fs = std::filesystem;

namespace {

using velk::DemoSounds::Role;
using velk::DemoSounds::Sound;

// Turns each entry of the demo table into a WAVE file and packs the lot into an archive.
// synthesise() picks a voice by role; the voice hands render() a function that is called once per
// frame and returns one sample as a double. wave() then fades, normalises and encodes the result,
// and main() writes it to a work folder. Voices keep phases, filters and noise between frames, so
// the order of calls is part of the recipe: one more draw of noise changes what follows and with
// it the digest.
constexpr int sampleRate = 44'100;
// One full turn in radians. Phases below are counted in cycles and multiplied by this just for
// std::sin.
constexpr double tau = 2 * std::numbers::pi;

using Samples = std::vector<double>;

// A small deterministic noise source (xorshift64*), seeded per sound.
class Noise {
public:
    // A xorshift state of zero would stay zero for good, so a zero seed is replaced.
    explicit Noise(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t value = state_ * 0x2545F4914F6CDD1Dull;
        // The top 53 bits, as many as a double holds exactly, divided by 2^52 give [0, 2), and
        // taking 1 away gives [-1, 1).
        return static_cast<double>(value >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }

private:
    std::uint64_t state_;
};

std::uint64_t seedOf(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // The cast keeps bytes above 127 from being sign-extended, so the hash doesn't depend on
    // whether char is signed.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

// Equal temperament with note 69 at 440 Hz: 57 gives 220 Hz, 60 about 261.6 Hz. Fractions of a
// note work too.
double frequencyOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Rounds to the nearest frame, so 0.002 s (88.2) gives 88, and a product landing just below a
// whole number loses no frame.
std::size_t framesOf(double seconds) { return static_cast<std::size_t>(std::lround(seconds * sampleRate)); }

// One-pole filters, enough for shaping noise and taming saws.
struct LowPass {
    // a is the share of the distance to the input covered per frame, and y the last output. A
    // cutoff of 400 Hz gives a of about 0.055.
    double a = 0, y = 0;
    explicit LowPass(double cutoff) { set(cutoff); }
    // The cutoff is capped at 0.45 of the sample rate, 19,845 Hz. Changing it leaves y alone, so a
    // voice can move the cutoff on every frame without a jump in the output.
    void set(double cutoff) { a = 1.0 - std::exp(-tau * std::min(cutoff, 0.45 * sampleRate) / sampleRate); }
    double operator()(double x) { return y += a * (x - y); }
};

struct HighPass {
    LowPass low;
    explicit HighPass(double cutoff) : low(cutoff) {}
    // What the low-pass lets through is taken away and the rest is the high part. The call
    // advances the inner filter, so it is made once per frame.
    double operator()(double x) { return x - low(x); }
};

// A resonant band-pass (state-variable filter) for swept noise.
struct BandPass {
    double low = 0, band = 0;
    double operator()(double x, double cutoff, double q) {
        // The cap at 0.2 of the sample rate, 8,820 Hz, bounds f at about 1.18; this form of filter
        // becomes unstable when f grows too large.
        const double f = 2 * std::sin(std::numbers::pi * std::min(cutoff, 0.2 * sampleRate) / sampleRate);
        const double high = x - low - band / q;
        // band is updated before low and low uses the new value. Swapping the two lines would
        // change the filter. A larger q takes less of band away above and so rings longer.
        band += f * high;
        low += f * band;
        return band;
    }
};

// The phase is in cycles and may grow without limit: 0.25 gives 0.5, 0.75 gives -0.5, and the wave
// jumps from near 1 to -1 at each half cycle.
double saw(double phase) { return 2.0 * (phase - std::floor(phase + 0.5)); }
double square(double phase) { return phase - std::floor(phase) < 0.5 ? 1.0 : -1.0; }

// Attack, then exponential decay to the end.
double percussive(double t, double attack, double decay) {
    // Rises in a straight line to 1 at the end of the attack. After that, each further decay
    // seconds leaves about 37% of the level. An attack of 0 never reaches the division for t from
    // 0 up.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Attack, sustain, release over a note of `length` seconds.
double sustained(double t, double length, double attack, double release) {
    double gain = 1.0;
    if (t < attack) gain = t / attack;
    // The lower of the two gains wins, so a note shorter than attack plus release still closes at
    // zero. With length 1.6 and release 0.12, t = 1.54 gives 0.5.
    if (t > length - release) gain = std::min(gain, std::max(0.0, (length - t) / release));
    return gain;
}

// Calls the voice for frames 0, 1, 2 and so on, exactly once each. The voices depend on that, as
// many advance a phase or a filter on every call. It returns after the last call, so a voice may
// capture its caller's locals by reference.
Samples render(double seconds, const std::function<double(double t, std::size_t i)>& voice) {
    Samples out(framesOf(seconds));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = voice(static_cast<double>(i) / sampleRate, i);
    return out;
}

// ---- Drums ------------------------------------------------------------------------------

Samples kick(int style, int variation, Noise& noise) {
    // One entry per style, so style must be 0 to 3. The variation shifts the pitch and stretches
    // the tail: style 0 with variation 2 has 58 Hz and 0.16 * 1.3 = 0.208 s.
    const double base[] = {52, 44, 60, 58};
    const double decay[] = {0.16, 0.28, 0.12, 0.09};
    const double f0 = base[style] + 3.0 * variation;
    const double tail = decay[style] * (1.0 + 0.15 * variation);
    double phase = 0;
    LowPass click(style == 3 ? 9000 : 3000);
    return render(0.55, [&](double t, std::size_t) {
        // Starts at 3.5 times the final pitch and falls with a time constant of 35 ms: a 52 Hz
        // kick begins at 182 Hz.
        const double sweep = f0 * (1.0 + 2.5 * std::exp(-t / 0.035));
        // The phase is summed frame by frame because the pitch moves. Multiplying the current
        // pitch by t would give a wrong sweep.
        phase += sweep / sampleRate;
        double body = std::sin(tau * phase) * percussive(t, 0.002, tail);
        if (style == 2) body = std::tanh(2.2 * body);  // punch: driven
        // Style 3 has a brighter click that lasts twice as long and is mixed in louder; in the
        // others it just marks the onset.
        const double transient = click(noise.next()) * std::exp(-t / (style == 3 ? 0.006 : 0.003));
        return body + (style == 3 ? 0.8 : 0.35) * transient;
    });
}

Samples snare(int style, int variation, Noise& noise) {
    // Style must be 0 to 3, as in kick(). Style 3 is the short one: a 420 Hz body that outweighs
    // the noise, cut at 0.2 s instead of 0.45 s.
    const double tone[] = {185, 210, 160, 420};
    const double decay[] = {0.14, 0.09, 0.2, 0.035};
    const double f = tone[style] + 7.0 * variation;
    const double tail = decay[style] * (1.0 + 0.1 * variation);
    HighPass bright(style == 0 ? 1200 : 2000);
    LowPass dusty(style == 0 ? 6000 : 12000);
    return render(style == 3 ? 0.2 : 0.45, [&](double t, std::size_t) {
        const double body = std::sin(tau * f * t) * percussive(t, 0.001, style == 3 ? 0.02 : 0.05);
        // The noise loses its lows and then its highs, which leaves a band: 1,200 to 6,000 Hz for
        // style 0 and 2,000 to 12,000 Hz for the rest.
        const double rattle = dusty(bright(noise.next())) * percussive(t, 0.001, tail);
        return style == 3 ? 0.9 * body + 0.4 * rattle : 0.55 * body + rattle;
    });
}

Samples hiHat(int style, int variation, Noise& noise) {
    // Style 2 rings longest, with a decay of 0.35 s over 0.8 s of sound; style 1 is the shortest.
    // loop() relies on these two for its open and closed hats.
    const double decay[] = {0.08, 0.045, 0.35, 0.06};
    const double length[] = {0.35, 0.2, 0.8, 0.25};
    const double tail = decay[style] * (1.0 + 0.2 * variation);
    // A few inharmonic squares under the noise: the metal of the cymbal.
    const double partials[] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};
    // The partials start at 2 * 317 = 634 Hz and end near 2,600 Hz, all below the 6,000 Hz
    // high-pass, so what is heard of them is mostly the upper harmonics of the squares.
    const double root = 317.0 + 11.0 * variation;
    HighPass air(7000);
    HighPass metalAir(6000);
    return render(length[style], [&](double t, std::size_t) {
        double metal = 0;
        for (const double p : partials) metal += square(root * p * t);
        const double attack = style == 3 ? 0.01 : 0.001;
        return (0.6 * air(noise.next()) + 0.12 * metalAir(metal)) * percussive(t, attack, tail);
    });
}

Samples percussion(int style, int variation, Noise& noise) {
    // Each case has its own length and locals. Styles without a case of their own take the last
    // one, so there is no table to overrun.
    switch (style) {
        case 0:  // wood block
            return render(0.25, [&, variation](double t, std::size_t) {
                const double f = 780.0 + 60.0 * variation;
                return (std::sin(tau * f * t) + 0.3 * std::sin(tau * 2.7 * f * t)) * percussive(t, 0.0005, 0.03);
            });
        case 1: {  // shaker
            HighPass bright(4000);
            // The length is also the period of the swell: half a sine over the whole sound,
            // squared, opens and closes softly whatever the variation.
            const double length = 0.22 + 0.05 * variation;
            return render(length, [&, length](double t, std::size_t) {
                const double swell = std::sin(std::numbers::pi * std::min(1.0, t / length));
                return bright(noise.next()) * swell * swell;
            });
        }
        case 2: {  // tom
            const double f0 = 90.0 + 35.0 * variation;
            double phase = 0;
            return render(0.6, [&, f0](double t, std::size_t) {
                // The pitch starts at 1.6 times its final value: 144 Hz falling to 90 Hz for
                // variation 0.
                phase += f0 * (1.0 + 0.6 * std::exp(-t / 0.05)) / sampleRate;
                return std::sin(tau * phase) * percussive(t, 0.002, 0.2);
            });
        }
        case 3:  // clave
            return render(0.2, [variation](double t, std::size_t) {
                const double f = 2400.0 + 200.0 * variation;
                return std::sin(tau * f * t) * percussive(t, 0.0003, 0.025);
            });
        default: {  // conga
            const double f0 = 210.0 + 70.0 * variation;
            double phase = 0;
            LowPass slap(5000);
            return render(0.45, [&, f0](double t, std::size_t) {
                // The same falling pitch as the tom but much slighter, from 1.12 times the final
                // value: 235 Hz down to 210 Hz.
                phase += f0 * (1.0 + 0.12 * std::exp(-t / 0.02)) / sampleRate;
                return std::sin(tau * phase) * percussive(t, 0.001, 0.12) +
                       0.25 * slap(noise.next()) * std::exp(-t / 0.004);
            });
        }
    }
}

// ---- Pitched sounds ---------------------------------------------------------------------

Samples bass(int style, double midi) {
    const double f = frequencyOf(midi);
    const double length = 1.6;
    LowPass tone(400);
    double phase = 0, sub = 0;
    return render(length, [&, style, f, length](double t, std::size_t) {
        // Never wrapped back to 0 to 1, because the last style multiplies it by 1.006: at a wrap,
        // that second saw would jump.
        phase += f / sampleRate;
        // Half the frequency, an octave below the note.
        sub += 0.5 * f / sampleRate;
        // The level settles from 1 towards 0.6 while the note is held, and the last 0.12 s bring
        // it down to zero.
        const double envelope = sustained(t, length, 0.004, 0.12) * (0.6 + 0.4 * std::exp(-t / 0.4));
        switch (style) {
            case 0:  // analog: a saw whose filter closes after the pluck
                // The cutoff falls from 2,380 Hz towards 180 Hz. It must be set before tone() is
                // called in the same frame.
                tone.set(180 + 2200 * std::exp(-t / 0.12));
                return tone(saw(phase) + 0.5 * std::sin(tau * sub)) * envelope;
            case 1:  // sub: a sine with a touch of second harmonic
                return (std::sin(tau * phase) + 0.12 * std::sin(2 * tau * phase)) * envelope;
            default:  // saw: brighter, two detuned saws
                tone.set(900 + 3000 * std::exp(-t / 0.25));
                return tone(saw(phase) + saw(phase * 1.006)) * 0.6 * envelope;
        }
    });
}

Samples keys(int style, double midi) {
    const double f = frequencyOf(midi);
    const double length = 2.2;
    return render(length, [style, f, length](double t, std::size_t) {
        switch (style) {
            case 0: {  // velvet: a soft electric piano (FM, ratio 1)
                // The depth of modulation decays faster than the level, so the note starts bright
                // and ends close to a plain sine.
                const double index = 1.8 * std::exp(-t / 0.5);
                return std::sin(tau * f * t + index * std::sin(tau * f * t)) * percussive(t, 0.003, 0.9) *
                       sustained(t, length, 0.001, 0.2);
            }
            case 1: {  // bell: an inharmonic ratio rings on
                // With a modulator at 3.5 times the note, the first sidebands lie at 4.5 and 2.5
                // times it, which are not harmonics. That gives the clang.
                const double index = 3.0 * std::exp(-t / 0.8);
                return std::sin(tau * f * t + index * std::sin(tau * 3.5 * f * t)) * percussive(t, 0.001, 1.1) *
                       sustained(t, length, 0.001, 0.2);
            }
            default: {  // organ: drawbars 16', 8', 5 1/3', 4'
                const double drawbars = std::sin(tau * 0.5 * f * t) * 0.5 + std::sin(tau * f * t) +
                                        std::sin(tau * 1.5 * f * t) * 0.6 + std::sin(tau * 2 * f * t) * 0.5;
                // A slow tremolo of 5% at 6 Hz. The organ has no decay, so the level stays up
                // until the release.
                return drawbars * sustained(t, length, 0.015, 0.1) * (1.0 + 0.05 * std::sin(tau * 6.0 * t));
            }
        }
    });
}

Samples pad(int style, double midi, Noise& noise) {
    // A voiced chord an octave above the table's note: root, fifth, octave.
    const double root = frequencyOf(midi + 12);
    // The factor 1.4983 is seven equal-tempered semitones, 2^(7/12).
    const double voices[] = {root, root * 1.4983, root * 2};
    const double length = 3.5;
    LowPass tone(style == 1 ? 700 : 2200);
    LowPass breath(3000);
    return render(length, [&, style, length](double t, std::size_t) {
        double sum = 0;
        for (const double v : voices) {
            if (style == 2) {
                sum += std::sin(tau * v * t) + 0.3 * std::sin(tau * 2 * v * 1.002 * t);
            } else {
                // Three slightly detuned saws a voice: the slow beating of a string pad.
                sum += saw(v * t) + saw(v * 1.004 * t + 0.31) + saw(v * 0.996 * t + 0.67);
            }
        }
        // Runs between 0 and 1 once in 4 s. It opens the filter, from 500 to 1,400 Hz for style 1
        // and 1,500 to 2,400 Hz for style 0; in style 2 it swells the breath noise instead.
        const double sweep = 0.5 + 0.5 * std::sin(tau * 0.25 * t);
        if (style != 2) tone.set((style == 1 ? 500 : 1500) + 900 * sweep);
        const double body = style == 2 ? sum + 0.8 * breath(noise.next()) * sweep : tone(sum);
        return body * sustained(t, length, 0.8, 1.0);
    });
}

Samples synth(int style, double midi) {
    const double f = frequencyOf(midi);
    if (style == 1) {
        // Pluck: a plucked string (Karplus-Strong) from a fixed burst.
        Noise burst(seedOf("pluck") + static_cast<std::uint64_t>(midi));
        // The line holds one period, so its length sets the pitch: 220 Hz gives 200 samples.
        // Rounding to whole samples puts high notes slightly off pitch.
        std::vector<double> line(static_cast<std::size_t>(std::lround(sampleRate / f)));
        for (auto& value : line) value = burst.next();
        std::size_t at = 0;
        return render(1.4, [&](double t, std::size_t) {
            const std::size_t next = (at + 1) % line.size();
            const double out = line[at];
            // Each sample is replaced by the mean of itself and its neighbour, times 0.996. The
            // mean wears down the high partials first and the factor makes the whole string die
            // away. out is read before this write.
            line[at] = 0.498 * (line[at] + line[next]);
            at = next;
            return out * sustained(t, 1.4, 0.0005, 0.15);
        });
    }
    const double length = 1.6;
    LowPass tone(3000);
    double phase = 0;
    return render(length, [&, style, f, length](double t, std::size_t) {
        if (style == 0) {  // glass: sine and odd partials with a slow shimmer
            const double shimmer = 1.0 + 0.003 * std::sin(tau * 5.0 * t);
            return (std::sin(tau * f * t) + 0.35 * std::sin(tau * 3 * f * shimmer * t) +
                    0.15 * std::sin(tau * 5 * f * t)) *
                   percussive(t, 0.01, 0.8) * sustained(t, length, 0.001, 0.2);
        }
        // Lead: a square with delayed vibrato.
        const double vibrato = 1.0 + 0.006 * std::min(1.0, t / 0.4) * std::sin(tau * 5.5 * t);
        phase += f * vibrato / sampleRate;
        return tone(square(phase)) * sustained(t, length, 0.01, 0.15);
    });
}

// ---- Textures ---------------------------------------------------------------------------

Samples texture(int style, Noise& noise) {
    const double length = 4.5;
    // The filters are built for all styles, but a style feeds just the one it uses.
    LowPass low(style == 4 ? 120 : 500);
    HighPass high(style == 3 ? 5000 : 300);
    BandPass band;
    return render(length, [&, style, length](double t, std::size_t) {
        const double swell = sustained(t, length, 1.2, 1.5);
        switch (style) {
            case 0: {  // air: soft band of noise, slowly breathing
                const double breathe = 0.6 + 0.4 * std::sin(tau * 0.3 * t);
                // breathe runs from 0.2 to 1 and moves two things together: the centre of the
                // band, from 2,800 to 4,000 Hz, and the level.
                return band(noise.next(), 2500 + 1500 * breathe, 0.7) * breathe * swell;
            }
            case 1:  // dark drone: low sines that beat against each other
                // The pair at 55 and 55.4 Hz differs by 0.4 Hz, so it swells once every 2.5 s.
                // This style draws no noise.
                return (std::sin(tau * 55 * t) + 0.8 * std::sin(tau * 55.4 * t) + 0.4 * std::sin(tau * 82.6 * t) +
                        0.2 * std::sin(tau * 110.3 * t)) *
                       swell;
            case 2: {  // wind: resonant noise whose pitch wanders
                // The product of two slow sines takes long to repeat, so the gusts don't sound
                // regular. The value stays within 0 to 1 and moves the centre between 300 and
                // 1,200 Hz.
                const double gust = 0.5 + 0.5 * std::sin(tau * 0.21 * t) * std::sin(tau * 0.13 * t + 1);
                return band(noise.next(), 300 + 900 * gust, 6.0) * (0.4 + 0.6 * gust) * swell;
            }
            case 3:  // hiss: tape-like high noise
                return high(noise.next()) * swell;
            default:  // rumble: the lowest noise
                return low(low(noise.next())) * swell * 4;
        }
    });
}

// ---- Loops ------------------------------------------------------------------------------

// Two bars of sixteenth steps: 'k' kick, 's' snare, 'h' closed hat, 'o' open hat.
Samples loop(int style) {
    // One tempo per pattern, so style must be 0 to 2.
    const double bpm[] = {120, 90, 140};
    const std::string_view patterns[] = {
        "k.h.k.h.k.h.k.ho" "k.h.k.h.k.h.k.hh",  // four on the floor
        "k.h.s.h.k.kh..hs" "k.h.s.h..khk.h.s",   // hip-hop
        "k.h.s.hkk.h.s.h." "k.hks.h..kh.s.ho",   // break
    };
    // One bar long, where the patterns above have two: s % 16 folds step 20 of the second bar back
    // to index 4.
    const std::string_view snares[] = {"....s.......s...", "", ""};
    // A sixteenth note is a quarter of a beat: 120 beats a minute give 0.125 s, and 32 steps make
    // 4 s.
    const double step = 60.0 / bpm[style] / 4;
    const std::string_view pattern = patterns[style];
    Samples out(framesOf(step * static_cast<double>(pattern.size())), 0.0);
    Noise noise(seedOf("loop") + static_cast<std::uint64_t>(style));
    const auto place = [&](const Samples& hit, std::size_t at, double gain) {
        // Adds to what is there, so overlapping hits mix. A tail that runs past the end is cut,
        // which keeps the loop at exactly two bars.
        for (std::size_t i = 0; i < hit.size() && at + i < out.size(); ++i) out[at + i] += gain * hit[i];
    };
    // The four hits are made once and placed many times. They draw from one noise source in turn,
    // so changing their order changes the sound of each.
    const Samples kickHit = kick(style == 1 ? 1 : 0, 0, noise);
    const Samples snareHit = snare(style == 1 ? 0 : 1, 0, noise);
    const Samples closedHat = hiHat(1, 0, noise);
    const Samples openHat = hiHat(2, 0, noise);
    for (std::size_t s = 0; s < pattern.size(); ++s) {
        // Counted from the start of the loop so that rounding doesn't add up. At 120 a step is
        // 5,512.5 frames: step 1 lands on 5,513 and step 2 on 11,025, not 11,026.
        const std::size_t at = framesOf(step * static_cast<double>(s));
        const double accent = s % 4 == 0 ? 1.0 : 0.8;
        switch (pattern[s]) {
            case 'k': place(kickHit, at, 1.0); break;
            case 's': place(snareHit, at, 0.8); break;
            case 'h': place(closedHat, at, 0.35 * accent); break;
            case 'o': place(openHat, at, 0.35); break;
            default: break;
        }
        // The house groove's backbeat on 2 and 4 of each bar.
        if (!snares[style].empty() && snares[style][s % 16] == 's') place(snareHit, at, 0.7);
    }
    return out;
}

// ---- Writing ----------------------------------------------------------------------------

Samples synthesise(const Sound& sound) {
    // The path is the seed, so a sound keeps its noise when others are added to the table or moved
    // in it, and gets a new one when it is renamed.
    Noise noise(seedOf(sound.path));
    // A sound without a note falls back to 60; unpitched roles don't use the value.
    const double midi = sound.midiNote().value_or(60);
    switch (sound.role) {
        case Role::kick: return kick(sound.style, sound.variation, noise);
        case Role::snare: return snare(sound.style, sound.variation, noise);
        case Role::hiHat: return hiHat(sound.style, sound.variation, noise);
        case Role::percussion: return percussion(sound.style, sound.variation, noise);
        case Role::bass: return bass(sound.style, midi);
        case Role::keys: return keys(sound.style, midi);
        case Role::pad: return pad(sound.style, midi, noise);
        case Role::synth: return synth(sound.style, midi);
        case Role::texture: return texture(sound.style, noise);
        case Role::loop: return loop(sound.style);
    }
    // Reached just for a value outside the enumeration. wave() turns the empty result into a file
    // with a header and no frames.
    return {};
}

// Low byte first, as RIFF wants it on any machine. Bits above the lowest sixteen are dropped.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    // The low half goes first: 44,100, which is 0xAC44, becomes the bytes 44 AC 00 00.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// 16-bit mono PCM, peaks at -1 dBFS, 2 ms fades so no sound starts or ends
// with a click.
std::string wave(Samples samples) {
    // 88 frames. One pass fades both ends, and the very first and last samples become exactly
    // zero.
    const std::size_t fade = framesOf(0.002);
    for (std::size_t i = 0; i < fade && i < samples.size(); ++i) {
        const double gain = static_cast<double>(i) / static_cast<double>(fade);
        samples[i] *= gain;
        samples[samples.size() - 1 - i] *= gain;
    }
    // Measured after the fades, so a peak inside a fade can't hold the level down. The scaled peak
    // is 0.891 of full scale, about 29,204. A silent sound gets a gain of 0 instead of a division
    // by zero.
    double peak = 0;
    for (const double s : samples) peak = std::max(peak, std::abs(s));
    const double gain = peak > 0 ? std::pow(10.0, -1.0 / 20) / peak : 0;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the head of the data chunk make 36, plus the samples.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    // The fields in order: 16 bytes of format, PCM, one channel, frames per second, bytes per
    // second, bytes per frame, bits per sample.
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (const double s : samples) {
        const long value = std::lround(std::clamp(s * gain, -1.0, 1.0) * 32767.0);
        // Through int16_t first, so a negative value keeps its two's complement bits: -1 is
        // written as FF FF.
        put16(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(value)) & 0xFFFF);
    }
    return out;
}

constexpr std::string_view readMe =
    "Tessmere demo sounds\n"
    "====================\n"
    "\n"
    "A hundred short sounds to try Tessmere with: kicks, snares, hi-hats and\n"
    "percussion, basses, keys, pads, synths, textures and three drum loops.\n"
    "\n"
    "Every sound was synthesised by Tessmere's own build from a fixed recipe;\n"
    "none is a recording. Use them in your music as you like, with no\n"
    "conditions.\n"
    "\n"
    "To remove them, delete this folder. Their places in the library then show\n"
    "as Not Found; select them and choose Remove from Library... to free them.\n";

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails at the last moment, on a full disk for
    // example, shows in the check below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that can't be opened reads as empty text, so on a first build the comparison in main()
// differs and the source is written.
std::string existing(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE PIN_SOURCE\n", argv[0]);
        return 2;
    }
    const fs::path archive = argv[1];
    const fs::path pin = argv[2];
    // Beside the archive, so the loose files stay in the build's own output folder.
    const fs::path work = archive.parent_path() / ".demo-sounds-work";
    try {
        // A run that was broken off may have left files here; without this they would be packed
        // along with the new ones.
        fs::remove_all(work);
        for (const auto& sound : velk::DemoSounds::sounds()) writeFile(work / sound.path, wave(synthesise(sound)));
        writeFile(work / velk::DemoSounds::readMe, readMe);
        // Runs once all sounds and the read-me are in the folder. The size and digest it returns
        // go into the source below, so a failed archive never changes the pin.
        const auto result = velk::DemoArchive::write(work, archive);
        fs::remove_all(work);

        std::ostringstream source;
        source << "// Written by the build (DemoSoundsGenerator): the demo archive it made.\n"
               << "#include \"VelkStudio/Coordination/Folders/DemoArchivePin.hpp\"\n\n"
               << "namespace velk::DemoArchivePin {\n\n"
               << "std::int64_t size() { return " << result.size << "; }\n"
               << "std::string sha256() { return \"" << result.sha256 << "\"; }\n\n"
               << "}  // namespace velk::DemoArchivePin\n";
        // Unchanged bytes leave the source alone, so nothing recompiles.
        if (existing(pin) != source.str()) writeFile(pin, source.str());
        std::printf("%s: %lld bytes, SHA-256 %s\n", archive.c_str(), static_cast<long long>(result.size),
                    result.sha256.c_str());
    } catch (const std::exception& error) {
        std::error_code ignored;
        // This form reports through the error code instead of throwing, so a failed clean-up can't
        // escape the handler and hide the first error.
        fs::remove_all(work, ignored);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
