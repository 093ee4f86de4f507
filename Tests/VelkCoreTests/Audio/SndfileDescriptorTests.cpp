#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/SndfileDescriptor.hpp"

namespace velk {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A failed open must leave the caller's descriptor open: closing it a second
// time would close whatever another thread opened under the same number (the
// library's own database connection, seen as "disk I/O error").
TEST(SndfileDescriptorTest, TheCallersDescriptorStaysOpenOnEveryRoad) {
    test::TempDir dir;
    const auto sound = dir / "tone.wav";
    ASSERT_TRUE(test::writeSoundFile(sound, test::SoundFormat::wav16, 8000, 1, std::vector<float>(800, 0.25f)));
    const auto noise = dir / "notes.wav";
    std::ofstream(noise) << "not a sound, only words";

    for (const auto& [file, opens] : {std::pair{sound, true}, {noise, false}}) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        SF_INFO info{};
        SNDFILE* opened = openSndfileOnCopy(fd, SFM_READ, info);
        EXPECT_EQ(opened != nullptr, opens) << file;
        EXPECT_TRUE(isOpen(fd)) << file;
        ASSERT_EQ(::close(fd), 0) << file;
        if (!opened) continue;
        // The file reads on its own descriptor once the caller's is gone.
        std::vector<float> frames(800);
        EXPECT_EQ(sf_readf_float(opened, frames.data(), 800), 800);
        EXPECT_FLOAT_EQ(frames[799], 0.25f);
        sf_close(opened);
    }
}

}  // namespace
}  // namespace velk
