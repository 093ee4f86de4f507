#pragma once

namespace velk {

// A screenshot or fuzz run: TESSMERE_SNAPSHOT present (even empty), or
// TESSMERE_FUZZ exactly "1". Such runs keep no settings and start no
// background services a picture would catch half-way.
bool isSnapshotRun();

}  // namespace velk
