#pragma once

#include <sndfile.h>

namespace velk {

// Opens `fd` with libsndfile without handing it over: libsndfile gets a
// duplicate of its own, closed by sf_close or by its own failed open, and
// `fd` stays the caller's to close on every road. libsndfile 1.2 closes the
// descriptor of a failed open even when told to leave it, so closing it
// again would close whatever another thread opened under that number in
// between. Null when the file does not open (or no duplicate can be made).
SNDFILE* openSndfileOnCopy(int fd, int mode, SF_INFO& info);

}  // namespace velk
