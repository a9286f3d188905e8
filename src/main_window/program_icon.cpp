#include "main_window/program_icon.h"

#include <cstddef>
#include <cstdint>

// Compiled in from resources/qinghe.ico by the build.
extern const std::uint8_t kProgramIcon[];
extern const std::size_t kProgramIconSize;

ByteBlock ProgramIcon() {
    return ByteBlock(kProgramIcon, kProgramIcon + kProgramIconSize);
}
