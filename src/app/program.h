#pragma once

#include <functional>
#include <optional>
#include <string>

#include "text/gbk_text.h"

class QtServices;

struct ProgramOptions {
    std::optional<std::string> runDirectory;      // files directory; else ChooseFilesDirectory
    std::function<void(QtServices&)> afterStart;  // runs once the main window is shown
};

// The whole program: start-up, event loop, shutdown. Returns the exit status; on a normal end
// it ends the process itself, since refresh workers may still be running.
int RunProgram(int argc, char** argv, const ProgramOptions& options = {});
