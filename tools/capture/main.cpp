// The capture tool: draws the demo offscreen with its own start-up and frame code,
// at any 16:9 size, each output frame at the tick its time falls in, and hands the
// pictures to ffmpeg (a video with the music looped under it, or a short animated
// picture), writes one as a PNG still, or writes them raw.
#include <GL/glew.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "capture.h"
#include "data_files.h"
#include "offscreen.h"
#include "render/render.h"

// The tool's environment, handed to posix_spawn so ffmpeg runs with it.
extern char** environ;

namespace {

// Upper bounds for --frames and --tick, passed to parseCount.
constexpr long kMaxFrames = 100000000;
constexpr long kMaxTick = 100000000;
// Equal to kMinCaptureWidth, so the default picture width fits every accepted --size.
constexpr long kDefaultPictureWidth = 640;
// A capture whose drawing alone would take longer than this says so before it starts.
constexpr double kLongCaptureSeconds = 60;
// The file names come from build-time macros; checkDataFiles walks this list and skips kMusicFile
// unless a video is made.
const char* const kDataFiles[] = {MARROWBY_DATA_FILES};
const char* const kMusicFile = MARROWBY_MUSIC_FILE;

struct Options {
    std::string output;
    std::string raw;
    std::string data = "data";
    // The window's size unless asked: the frame's projection is 16:9 at any size.
    FrameSize size{kWindowWidth, kWindowHeight};
    // Zero in rate, micros, frames and pictureWidth, and -1 in startTick, mean "not given"; main
    // fills them in once the output kind is known. startTick uses -1 because tick 0 can be asked
    // for.
    FrameRate rate{0, 0};
    long micros = 0;
    long frames = 0;
    long pictureWidth = 0;
    long startTick = -1;
};

void printUsage(FILE* to) {
    // The help computes the picture default with the same function main uses, so it shows the
    // fraction actually used; its heights are width * 9 / 16, 360 and 2160.
    const FrameRate picture = rateEveryNthTick(kPictureTicks);
    std::fprintf(
        to,
        "usage: capture [options]\n"
        "Draws the demo frame by frame at exactly the ticks each frame's time falls in\n"
        "(one tick every %d ms), however long drawing takes, and writes a video with\n"
        "the music looped under it, a short animated picture, or the raw frames.\n"
        "\n"
        "  -o, --output PATH     what to write, chosen by its extension (default marrowby.mp4):\n"
        "                        .mp4 H.264 and AAC, .webm VP9 and Opus (with music);\n"
        "                        .webp or .gif a silent looping picture, scaled down;\n"
        "                        .png one frame, a still\n"
        "  -s, --size WxH        the size each frame is drawn at, 16:9 from %dx%d to %dx%d\n"
        "                        (default %dx%d, the window's); above it an .mp4 is made at\n"
        "                        a video site's recommended rate, the same frames to the\n"
        "                        same bytes on any x86-64 machine\n"
        "  -d, --duration SECS   length, e.g. 30 or 2.5 (default 60; 4 for a picture)\n"
        "  -n, --frames N        length in frames, instead of --duration\n"
        "  -r, --fps RATE        frames per second, whole or a fraction such as 200/9\n"
        "                        (default 60; %ld/%ld for a picture, every %ld ticks)\n"
        "  -t, --tick N          start at the frame after N ticks instead of 0 (not for a\n"
        "                        video, whose music starts at 0; a still's default is %ld)\n"
        "  -w, --width W         width of a picture (default %ld)\n"
        "      --data DIR        the folder holding the demo's seven data files (default data)\n"
        "      --raw PATH        write the frames instead, raw: 8-bit RGB at --size, top row\n"
        "                        first, one after another (- for standard output)\n"
        "  -h, --help            show this help\n"
        "\n"
        "Needs ffmpeg on PATH for videos and pictures. Progress goes to standard error.\n",
        kTickMilliseconds, kMinCaptureWidth, kMinCaptureWidth * 9 / 16, kMaxCaptureWidth,
        kMaxCaptureWidth * 9 / 16, kWindowWidth, kWindowHeight, picture.num, picture.den,
        kPictureTicks, kStillTick, kDefaultPictureWidth);
}

// Prints one prefixed line and returns 1, so main can end with return fail(...).
int fail(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("capture: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    return 1;
}

// A bad command line: one line, status 2.
[[noreturn]] void usageError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("capture: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs(" (try 'capture --help')\n", stderr);
    va_end(args);
    std::exit(2);
}

Options parseOptions(int argc, char** argv) {
    static const option longOptions[] = {{"output", required_argument, nullptr, 'o'},
                                         {"duration", required_argument, nullptr, 'd'},
                                         {"frames", required_argument, nullptr, 'n'},
                                         {"fps", required_argument, nullptr, 'r'},
                                         {"size", required_argument, nullptr, 's'},
                                         {"tick", required_argument, nullptr, 't'},
                                         {"width", required_argument, nullptr, 'w'},
                                         {"data", required_argument, nullptr, 'D'},
                                         {"raw", required_argument, nullptr, 'R'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    Options o;
    // opterr = 0 stops getopt printing its own messages; the leading ':' in the option string
    // makes a missing value return ':' rather than '?', so the two get different messages below.
    // --data and --raw have no short letter, so 'D' and 'R' come only from the long table.
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":o:d:n:r:s:t:w:h", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'o':
            o.output = optarg;
            break;
        case 'd':
            if (!parseSeconds(optarg, &o.micros)) {
                usageError("not a duration in seconds (above 0, at most a day): %s", optarg);
            }
            break;
        case 'n':
            if (!parseCount(optarg, kMaxFrames, &o.frames)) {
                usageError("not a frame count: %s", optarg);
            }
            break;
        case 'r':
            if (!parseFrameRate(optarg, &o.rate)) {
                usageError("not a frame rate (such as 60 or 200/9, at most 1000): %s", optarg);
            }
            break;
        case 's':
            if (!parseFrameSize(optarg, &o.size)) {
                usageError("not a 16:9 size from %dx%d to %dx%d: %s", kMinCaptureWidth,
                           kMinCaptureWidth * 9 / 16, kMaxCaptureWidth, kMaxCaptureWidth * 9 / 16,
                           optarg);
            }
            break;
        case 't':
            // parseCount accepts only 1 and up, so the literal "0" is let through here with
            // startTick already 0; any other text must parse as a count.
            o.startTick = 0;
            if (std::strcmp(optarg, "0") != 0 && !parseCount(optarg, kMaxTick, &o.startTick)) {
                usageError("not a tick from 0 to %ld: %s", kMaxTick, optarg);
            }
            break;
        case 'w':
            if (!parseCount(optarg, kMaxCaptureWidth, &o.pictureWidth)) {
                usageError("not a picture width: %s", optarg);
            }
            break;
        case 'D':
            o.data = optarg;
            break;
        case 'R':
            o.raw = optarg;
            break;
        case 'h':
            printUsage(stdout);
            std::exit(0);
        case ':':
            // After a missing value optind has moved past the option, so argv[optind - 1] is the
            // option itself.
            usageError("%s needs a value", argv[optind - 1]);
        default:
            usageError("unknown option: %s", argv[optind - 1]);
        }
    }
    if (optind < argc) {
        usageError("unexpected argument: %s", argv[optind]);
    }
    // The parsers reject zero, so a nonzero value means the option was given.
    if (o.micros != 0 && o.frames != 0) {
        usageError("%s", "give --duration or --frames, not both");
    }
    if (!o.raw.empty() && !o.output.empty()) {
        usageError("%s", "give --output or --raw, not both");
    }
    // Only a given width is checked here; the default is filled in later.
    if (o.pictureWidth > o.size.width) {
        usageError("a picture is at most as wide as --size: %ld", o.pictureWidth);
    }
    return o;
}

// What the chosen output allows besides, checked once its kind is known.
void checkOptionsFor(OutputKind kind, const Options& o) {
    if (isVideo(kind) && o.size.height % 2 != 0) {
        // 4:2:0 colour halves both sides.
        usageError("a video needs an even height: %dx%d", o.size.width, o.size.height);
    }
    // An explicit --tick 0 passes, since only a start above 0 is refused.
    if (isVideo(kind) && o.startTick > 0) {
        usageError("%s", "a video starts at tick 0, where its music does");
    }
    // Any length, rate or width given is refused for a still; --tick stays allowed.
    if (kind == OutputKind::PngStill && (o.micros || o.frames || o.rate.num || o.pictureWidth)) {
        usageError("%s", "a .png is one frame at --size: no length, rate or width");
    }
}

// Searches PATH the way a shell does: entries split on ':', an empty entry meaning the current
// folder, the first regular executable file winning; "" when none is found. The loop runs while
// start <= size, so a trailing ':' still yields one empty entry and an unset PATH tries only '.'.
// posix_spawn does not search PATH, hence the full path.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// Every file the capture opens must be there and readable before anything starts:
// the program's start-up ends silently on an unreadable shader file.
bool checkDataFiles(const std::string& dir, bool withMusic) {
    struct stat st;
    // The folder is checked first, so a wrong --data gives one message rather than one per file.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fail("no data folder %s (give the folder with the demo's data files with --data DIR)",
             dir.c_str());
        return false;
    }
    // Every unreadable file is reported before returning, not just the first.
    bool ok = true;
    for (const char* name : kDataFiles) {
        if (!withMusic && std::strcmp(name, kMusicFile) == 0) {
            continue;
        }
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "rb");
        // A file that opens but is not a regular file is reported as such; a failed open reports
        // fopen's errno.
        if (!f || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fail("cannot read data file %s: %s", path.c_str(),
                 f ? "not a regular file" : std::strerror(errno));
            ok = false;
        }
        if (f) {
            std::fclose(f);
        }
    }
    return ok;
}

// The folder a path names a file in must exist: ffmpeg would only say so after
// the first frame has been drawn.
bool folderExists(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash: "out/a.mp4" gives "out/", "/a.mp4" gives "/" rather
    // than an empty name, and a bare file name gives ".".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolutePath(const std::string& path) {
    char resolved[PATH_MAX];
    // An absolute path names the same folder whatever the working directory is when used, and also
    // builds the music path handed to ffmpeg; when realpath fails the path is returned as given.
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// Starts ffmpeg with a pipe on its standard input; returns its pid and the pipe's
// writing end, or -1.
pid_t startFfmpeg(const std::string& program, const std::vector<std::string>& args, int* fd) {
    int p[2];
    if (pipe(p) != 0) {
        return -1;
    }
    // The write end is close-on-exec so ffmpeg holds no writer of its own input: once the tool
    // closes its end, ffmpeg reads end of file instead of waiting.
    fcntl(p[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the read end becomes standard input, and its original descriptor is then
    // closed.
    posix_spawn_file_actions_adddup2(&actions, p[0], 0);
    posix_spawn_file_actions_addclose(&actions, p[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns an error number instead of setting errno; it is copied into errno below
    // for the caller's strerror.
    const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the read end is closed so that, once ffmpeg exits, writes to the pipe
    // fail instead of blocking.
    close(p[0]);
    if (err != 0) {
        close(p[1]);
        errno = err;
        return -1;
    }
    *fd = p[1];
    return pid;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // A write to a pipe may take only part of the data: the loop resumes after what was taken,
        // retries on EINTR, and treats 0 or an error as failure, leaving errno from the failed
        // write for the caller.
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// "45 s", "12 min", "2 h 05 min".
std::string durationText(double seconds) {
    char text[32];
    // Rounds to whole seconds, then to the nearest minute: 750 s gives (750 + 30) / 60 = 13 min,
    // and 7530 s gives 2 h and (330 + 30) / 60 = 06 min.
    const long s = long(seconds + 0.5);
    if (s < 60) {
        std::snprintf(text, sizeof text, "%ld s", s);
    } else if (s < 3600) {
        std::snprintf(text, sizeof text, "%ld min", (s + 30) / 60);
    } else {
        std::snprintf(text, sizeof text, "%ld h %02ld min", s / 3600, (s % 3600 + 30) / 60);
    }
    return text;
}

// "410 MB", "2.3 GB".
std::string bytesText(long bytes) {
    char text[32];
    // Decimal units, rounded: 410400000 bytes give 410 MB, 2300000000 give 2.3 GB.
    if (bytes < 1000000000L) {
        std::snprintf(text, sizeof text, "%ld MB", (bytes + 500000) / 1000000);
    } else {
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    }
    return text;
}

// The memory the kernel can give without swapping anything out, or -1 unknown.
long availableMemory() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    long kilobytes = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f)) {
        // Lines that do not start with the MemAvailable prefix fail the sscanf and are passed
        // over; the value is in kB.
        if (std::sscanf(line, "MemAvailable: %ld kB", &kilobytes) == 1) {
            break;
        }
    }
    if (f) {
        std::fclose(f);
    }
    // -1 when the file cannot be opened or has no MemAvailable line; main then skips the memory
    // check.
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

// The bytes an unprivileged writer may still put in the folder a path names, or -1.
long freeDiskSpace(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) != 0) {
        return -1;
    }
    // f_bavail counts blocks free to unprivileged users, each f_frsize bytes.
    return long(fs.f_bavail) * long(fs.f_frsize);
}

void showProgress(long done, long frames, FrameRate rate, double seconds) {
    // Frames become seconds as frames * den / num: 600 frames at 200/9 are 27 s.
    const double videoSeconds = double(done) * double(rate.den) / double(rate.num);
    const double totalSeconds = double(frames) * double(rate.den) / double(rate.num);
    const double perSecond = seconds > 0 ? double(done) / seconds : 0.0;
    std::fprintf(stderr, "\rcapture: frame %ld of %ld, %.2f s of %.2f s, %.1f frames/s", done,
                 frames, videoSeconds, totalSeconds, perSecond);
    // The time left assumes the average rate so far holds.
    if (done < frames && perSecond > 0) {
        std::fprintf(stderr, ", %s left", durationText(double(frames - done) / perSecond).c_str());
    }
    // The line is redrawn in place by the leading \r; trailing spaces cover what a longer earlier
    // line left.
    std::fputs("    ", stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    const bool raw = !o.raw.empty();
    if (!raw && o.output.empty()) {
        o.output = "marrowby.mp4";
    }
    // --raw writes no encoded file, so there is no extension to read.
    const OutputKind kind = raw ? OutputKind::Unknown : outputKindOf(o.output);
    if (!raw && kind == OutputKind::Unknown) {
        return fail("cannot tell what to write from the name %s: end it in .mp4 or .webm for "
                    "a video, .webp or .gif for an animated picture, .png for a still",
                    o.output.c_str());
    }
    checkOptionsFor(kind, o);
    const bool picture = kind == OutputKind::WebpPicture || kind == OutputKind::GifPicture;
    const bool still = kind == OutputKind::PngStill;
    if (o.rate.num == 0) {
        // A picture shows one frame every kPictureTicks ticks, 200/9 per second; anything else
        // defaults to 60.
        o.rate = picture ? rateEveryNthTick(kPictureTicks) : FrameRate{60, 1};
    }
    if (still) {
        o.frames = 1;
    } else if (o.frames == 0) {
        // Length defaults to 4 s for a picture and 60 s otherwise, rounded to the nearest frame:
        // 60 s at 60 fps is 3600 frames, 4 s at 200/9 is 88.9, so 89.
        o.frames = frameCountFor(o.micros ? o.micros : (picture ? 4 : 60) * 1000000L, o.rate);
    }
    if (o.startTick < 0) {
        o.startTick = still ? kStillTick : 0;
    }
    if (o.pictureWidth == 0) {
        o.pictureWidth = kDefaultPictureWidth;
    }
    const FrameSize size = o.size;

    // The data files, output folder, ffmpeg, memory and disk are all checked before the GL context
    // is made and before any frame is drawn.
    if (!checkDataFiles(o.data, isVideo(kind))) {
        return 1;
    }
    std::string ffmpeg;
    if (!raw && !folderExists(o.output)) {
        return fail("cannot write %s: no such folder", o.output.c_str());
    }
    // A still is written as PNG by the tool itself and raw frames need no encoder, so only videos
    // and pictures look for ffmpeg.
    if (!raw && !still) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            return fail("ffmpeg not found on PATH: it encodes the %s (Debian package ffmpeg), "
                        "or use --raw",
                        picture ? "picture" : "video");
        }
    }
    // A size the machine cannot hold is refused now, not when the kernel ends ffmpeg
    // an hour in; so is an output the disk cannot hold, where its size is known.
    const long memory = memoryNeeded(size, kind);
    const long available = availableMemory();
    if (available >= 0 && memory > available) {
        return fail("a capture at %dx%d needs about %s of memory and %s is available here: "
                    "give a smaller --size",
                    size.width, size.height, bytesText(memory).c_str(),
                    bytesText(available).c_str());
    }
    const std::string& target = raw ? o.raw : o.output;
    // Standard output has no size to check; otherwise diskNeeded gives 0 when the size cannot be
    // told, which skips the check as well.
    const long disk = raw && o.raw == "-" ? 0 : diskNeeded(size, kind, o.rate, o.frames, raw);
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    // Free space is looked up only when the size is known and the target is new or a regular file;
    // for an existing target of any other type the check is skipped.
    long space = disk > 0 && !(exists && !S_ISREG(st.st_mode)) ? freeDiskSpace(target) : -1;
    if (space >= 0 && exists) {
        space += long(st.st_size); // the file it replaces
    }
    if (space >= 0 && disk > space) {
        return fail("%s would take about %s and its folder has %s free", target.c_str(),
                    bytesText(disk).c_str(), bytesText(space).c_str());
    }

    int out = -1;
    if (raw && o.raw == "-") {
        out = STDOUT_FILENO;
    } else if (raw) {
        // The raw file is opened, and truncated, before any GL work, so a bad path fails before
        // drawing.
        out = open(o.raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0) {
            return fail("cannot write %s: %s", o.raw.c_str(), std::strerror(errno));
        }
    }

    // Start-up runs in the data folder, as the program does; paths given on the
    // command line stay relative to where the tool was started.
    const std::string dataDir = absolutePath(o.data);
    // The context comes first, then a framebuffer at the capture's size, then start-up, which
    // makes its GL objects in that context.
    if (!createOffscreenContext()) {
        return fail("no OpenGL context could be made (EGL, Mesa's surfaceless platform)");
    }
    createOffscreenFramebuffer(size.width, size.height);
    if (!loadDemoResources(dataDir.c_str())) {
        return fail("cannot run start-up in %s and come back", dataDir.c_str());
    }
    // The program goes on without an image it cannot use; a capture would record
    // the gap, so it stops instead (the loader has said which and why).
    for (const FrameLayer& layer : kFrameLayers) {
        // Each layer names its texture as a pointer to a RenderResources member; 0 there means the
        // texture was never made.
        if (renderResources.*layer.texture == 0) {
            return fail("an image the frame draws could not be used as a texture");
        }
    }

    // The clocks move only by the program's own tick step, one tick at a time, from
    // 0: each frame's clocks are those the running program has after that many ticks.
    setClocks({0, 0, 0});
    long tick = 0;
    // stepTo only moves forward, one advanceClocks per tick, so its targets must never fall;
    // tickForFrame does not fall as the frame rises, so the loop below keeps to that.
    const auto stepTo = [&tick](long target) {
        for (; tick < target; ++tick) {
            advanceClocks();
        }
    };
    stepTo(o.startTick);
    // The first frame drawn twice, the second timed (the first compiles shader
    // variants): a capture that takes long says how long before it starts.
    drawFrame();
    // The first draw and read are thrown away; the timed second one includes the read-back, so
    // perFrame covers all per-frame work except the write.
    readFramebufferRgb(size.width, size.height);
    const auto trial = std::chrono::steady_clock::now();
    drawFrame();
    std::vector<unsigned char> rgb = readFramebufferRgb(size.width, size.height);
    const double perFrame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - trial).count();
    // For example 3600 frames at 20 ms each make 72 s of drawing, over the 60 s mark, and the
    // notice reads 1 min.
    if (perFrame * double(o.frames) > kLongCaptureSeconds) {
        std::fprintf(stderr,
                     "capture: %ld frames at %dx%d: drawing them takes about %s here (%.0f ms "
                     "each), encoding besides\n",
                     o.frames, size.width, size.height,
                     durationText(perFrame * double(o.frames)).c_str(), perFrame * 1000);
    }
    if (still) {
        // The still is the timed trial frame, drawn at startTick.
        return writePng(o.output, size.width, size.height, rgb)
                   ? 0
                   : fail("cannot write %s", o.output.c_str());
    }

    // With SIGPIPE ignored, a write after ffmpeg or a standard-output reader has gone fails with
    // EPIPE instead of ending the tool, so the loop stops and ffmpeg's status is still collected.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = -1;
    if (!raw) {
        const std::vector<std::string> args =
            ffmpegArguments(kind, o.output, size, o.rate, o.frames, dataDir + "/" + kMusicFile,
                            int(o.pictureWidth));
        pid = startFfmpeg(ffmpeg, args, &out);
        if (pid < 0) {
            return fail("cannot start %s: %s", ffmpeg.c_str(), std::strerror(errno));
        }
    }

    bool written = true;
    int writeErrno = 0;
    const auto started = std::chrono::steady_clock::now();
    auto shown = started;
    for (long f = 0; f < o.frames && written; ++f) {
        // Frame 0 is the trial frame already in rgb, as tickForFrame(0) is 0; when the frame rate
        // is above the tick rate, consecutive frames can share a tick, stepTo then does nothing
        // and the same clocks are drawn again.
        const long target = o.startTick + tickForFrame(f, o.rate);
        if (f > 0) {
            stepTo(target);
            drawFrame();
            rgb = readFramebufferRgb(size.width, size.height);
        }
        written = writeAll(out, rgb.data(), rgb.size());
        // errno is saved at once, before the progress output can change it.
        writeErrno = written ? 0 : errno;
        const auto now = std::chrono::steady_clock::now();
        // Progress is shown at most every 250 ms, and always for the last frame.
        if (now - shown >= std::chrono::milliseconds(250) || f + 1 == o.frames) {
            showProgress(f + 1, o.frames, o.rate,
                         std::chrono::duration<double>(now - started).count());
            shown = now;
        }
    }
    if (shown != started) {
        std::fputc('\n', stderr);
    }
    // Closing the pipe gives ffmpeg end of input and must come before waitpid, or each would wait
    // on the other; a close error counts only if the writes had succeeded, so the first error is
    // kept.
    if (out != STDOUT_FILENO && close(out) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (pid < 0) {
        return written ? 0
                       : fail("writing %s failed: %s", o.raw.c_str(), std::strerror(writeErrno));
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // ffmpeg's own failure is reported first, since it also explains a broken pipe; a clean exit
    // with frames unwritten means it stopped reading early.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail("ffmpeg failed making %s (%s %d)", o.output.c_str(),
                    WIFEXITED(status) ? "exit status" : "signal",
                    WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    }
    if (!written) {
        return fail("ffmpeg stopped reading before the last frame");
    }
    return 0;
}
