#pragma once

namespace velk {

// ALSA and JACK print to the terminal when PortAudio probes them: "cannot
// find card '0'" on a machine without a sound card, "jack server is not
// running" wherever JACK is not used. Their messages go to the playback log
// instead, where a real failure still shows beside the program's own lines.
// Call before PortAudio starts; once is enough, more calls do nothing.
void sendSoundSystemMessagesToLog();

}  // namespace velk
