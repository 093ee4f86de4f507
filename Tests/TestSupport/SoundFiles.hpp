#pragma once

// Sound fixtures written and read by libsndfile alone (and M4A files made by
// Debian's ffmpeg program), so decoder tests compare against the libraries
// themselves rather than against committed files.

#include <filesystem>
#include <string>
#include <vector>

namespace velk::test {

enum class SoundFormat { wav16, wav8, wavFloat, aiff16, caf16, flac16, mp3, wav24 };

// Writes interleaved frames (full scale ±1). False when libsndfile refuses.
bool writeSoundFile(const std::filesystem::path& path, SoundFormat format, int sampleRate, int channels,
                    const std::vector<float>& interleaved);

// Every frame libsndfile gives for the file, interleaved; empty on failure.
std::vector<float> readSoundFile(const std::filesystem::path& path, int* channels = nullptr,
                                 int* sampleRate = nullptr);

// The mean of each frame's channels.
std::vector<float> monoOf(const std::vector<float>& interleaved, int channels);

// Path of the ffmpeg program, or empty when it is not installed.
std::filesystem::path ffmpegProgram();

// Runs ffmpeg with these arguments (no shell); true when it exits with 0.
bool runFFmpeg(const std::vector<std::string>& arguments);

}  // namespace velk::test
