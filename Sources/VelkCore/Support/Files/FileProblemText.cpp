/*
 * Maps an errno value to a fixed sentence for the user, with codes that mean the same to the user
 * sharing one.
 */
#include "VelkCore/Support/Files/FileProblemText.hpp"

#include <cerrno>

namespace velk::FileProblemText {

std::string reading(int code) {
    // The caller must pass a saved errno value; zero or an unlisted code falls through to the
    // general sentence.
    switch (code) {
    case EACCES:
    case EPERM: return "Tessmere is not allowed to read it.";
    case ENOENT:
    case ENOTDIR: return "It is no longer there.";
    case EISDIR: return "It is a folder, not a file.";
    case EIO: return "The disk it is on could not be read.";
    case ENXIO:
    case ENODEV:
    case ESTALE: return "The disk it was on is no longer connected.";
    case ELOOP:
    case ENAMETOOLONG: return "Its name or place cannot be followed.";
    case EMFILE:
    case ENFILE:
    case ENOMEM: return "The system is short of resources; try again in a moment.";
    default: return "It could not be read.";
    }
}

}  // namespace velk::FileProblemText
