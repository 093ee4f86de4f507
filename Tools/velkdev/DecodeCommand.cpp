/*
 * Measures each given WAV file by decoding it in fixed blocks and keeping only the running peak,
 * so the length of a file does not decide how much is held at once. Any failure is thrown out of
 * the per-file callback, and a file that breaks off midway therefore gives no partial result.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Command.hpp"
#include "VelkCore/Features/Audio/Audio/MappedWav.hpp"

namespace {

// Decodes a file to mono floats at its own rate and describes the result.
VELKDEV_COMMAND("decode", "FILE...", "decode audio to mono and print frames, rate, channels, duration and peak",
                [](const velkdev::Args& args) {
                    // Declared outside the callback so that every input reuses it; the mono
                    // pointer below comes from it and is written anew for each block.
                    velk::WavReadBuffer buffer;
                    return velkdev::forEachInput(args, [&](const std::string& path) {
                        const auto wav = velk::MappedWav::open(path, &buffer);
                        if (!wav) throw std::runtime_error("The file could not be read as a WAV file.");
                        constexpr std::int64_t block = 65536;
                        float* mono = buffer.monoScratch(block);
                        float peak = 0;
                        // The last block is cut to what is left: 150000 frames are read as 65536,
                        // 65536 and 18928. With no frames the loop is skipped and the peak stays
                        // 0.
                        for (std::int64_t at = 0; at < wav->totalFrames; at += block) {
                            const auto n = std::min(block, wav->totalFrames - at);
                            // decodePCM takes a byte position, so the frame index is scaled by
                            // blockAlign: at 4 bytes a frame, frame 65536 lies 262144 bytes into
                            // the data.
                            if (!wav->decodePCM(wav->dataOffset + at * wav->blockAlign, n, mono))
                                throw std::runtime_error("The file could not be read to the end.");
                            // The absolute value lets a trough count like a crest: -0.8 beats 0.5.
                            // A NaN sample loses the comparison and leaves the peak as it was.
                            for (std::int64_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(mono[i]));
                        }
                        return velkdev::Json{{"frames", wav->totalFrames},
                                             {"sampleRate", wav->sampleRate},
                                             {"channels", wav->channels},
                                             {"duration", double(wav->totalFrames) / wav->sampleRate},
                                             {"peak", peak},
                                             {"road", "wav"}};
                    });
                });

}  // namespace
