/*
 * Holds the shared file filters, each built on first use and returned by a reference that lasts
 * until the program exits.
 */
#include "shell/shell_handle.hpp"

namespace tamberline::shell {

const FileFilter& picture_filter() {
    static const FileFilter filter{"Pictures", {"png", "jpg", "jpeg", "webp", "bmp", "gif"}};
    return filter;
}

const FileFilter& soundbank_filter() {
    static const FileFilter filter{"Tamberline soundbank", {"tam"}};
    return filter;
}

}  // namespace tamberline::shell
