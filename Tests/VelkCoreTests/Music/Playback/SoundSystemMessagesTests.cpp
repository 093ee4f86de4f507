#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Playback/SoundSystemMessages.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

// What the process writes on standard error while `body` runs.
template <typename Body>
std::string standardErrorOf(const std::filesystem::path& file, Body body) {
    std::fflush(stderr);
    const int saved = dup(2);
    const int into = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(into, 2);
    close(into);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return test::readFile(file);
}

bool logged(const std::string& start) {
    const auto lines = Log::recentLines(1000);
    return std::any_of(lines.begin(), lines.end(), [&](const LogEntry& line) {
        return line.category == "playback" && line.message.starts_with(start);
    });
}

}  // namespace

// The sound systems' own failures, asked for here as PortAudio's probe meets
// them: a device ALSA does not know, a JACK server that is not running. The
// terminal stays quiet; the log keeps what they said.
TEST(SoundSystemMessages, AlsaAndJackSpeakToTheLogNotTheTerminal) {
    sendSoundSystemMessagesToLog();
    test::TempDir dir("sound-messages");
    bool jackRuns = false;
    const std::string said = standardErrorOf(dir / "stderr.txt", [&] {
        snd_pcm_t* pcm = nullptr;
        EXPECT_LT(snd_pcm_open(&pcm, "tessmere-no-such-device", SND_PCM_STREAM_PLAYBACK, 0), 0);
        jack_status_t status{};
        const std::string name = "tessmere-test-" + std::to_string(getpid());
        if (jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status)) {
            jackRuns = true;  // a JACK server runs here: nothing to say
            jack_client_close(client);
        }
    });
    EXPECT_EQ(said, "");
    EXPECT_TRUE(logged("ALSA: Unknown PCM tessmere-no-such-device"));
    if (!jackRuns) {
        EXPECT_TRUE(logged("JACK: "));
    }
}
