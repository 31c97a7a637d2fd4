// The whole-file reader behind the shader builder: one binary read of a file's
// full length into a heap buffer with a NUL after it. A file it cannot read whole
// ends the process with status -1, printing nothing.
#include "assets/assets.h"

#include <cstdio>
#include <cstdlib>

// Nothing on stderr, as ever; a viewer without a console (failStartUp) is told which file.
[[noreturn]] static void unreadable(const char* path) {
    failStartUp(std::string("marrowby: cannot read ") + path +
                " from the folder the demo was started in");
}

char* readWholeFile(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        unreadable(path);
    }
    // A stream that cannot seek (a pipe) has no length: ftell's -1 would otherwise
    // become a 0-byte buffer and a read request of SIZE_MAX bytes into it.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        unreadable(path);
    }
    long end = std::ftell(file);
    if (end < 0) {
        unreadable(path);
    }
    size_t length = static_cast<size_t>(end);
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (!buffer || std::fseek(file, 0, SEEK_SET) != 0) {
        unreadable(path);
    }
    // Failures end the process at once: the exit reclaims the file and the buffer.
    if (std::fread(buffer, 1, length, file) != length) {
        unreadable(path);
    }
    std::fclose(file);
    buffer[length] = '\0';
    return buffer;
}
