#pragma once

namespace velkdev {

// Finishes or undoes an install into the models folder that a journal says
// was interrupted, as the application does when it opens a library: a
// command that loads a model calls it first, so it never loads half of a
// placement. A models folder that cannot be looked at is logged and left.
void finishInterruptedModelInstall();

}  // namespace velkdev
