#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velk {

// The application's read-only resource folder and the running program.
namespace ResourceFolder {

// "share/tessmere" beside the installed "bin/" folder of the program, else
// the source tree's "Resources" folder when the program runs from a build;
// nothing when neither is a folder.
std::optional<std::filesystem::path> location();

// Points location() at `folder` for the rest of the process (a path that is
// no folder means "no resource folder"); nothing restores the default.
void redirect(std::optional<std::filesystem::path> folder);

// The running program's file with symbolic links resolved (/proc/self/exe),
// else the process name.
std::string currentProgram();

}  // namespace ResourceFolder

}  // namespace velk
