#pragma once
// libjpeg's errors caught by a jump back into the one small function that set the trap,
// instead of the library's default of ending the process.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace fixtures {

struct TErrorTrap {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

inline void JumpOnError(j_common_ptr info)
{
    auto* trap = reinterpret_cast<TErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->Message);
    std::longjmp(trap->Jump, 1);
}

}  // namespace fixtures
