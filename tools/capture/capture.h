// The capture tool's plan: which tick each output frame shows, how many frames a
// duration holds, and what ffmpeg is asked to make. Pure: no GL, no processes.
#pragma once

#include <string>
#include <vector>

// Frames per second as the exact fraction num/den, both positive.
struct FrameRate {
    long num;
    long den;
};

// What the output path's extension asks for.
enum class OutputKind { Unknown, H264Video, Vp9Video, WebpPicture, GifPicture, PngStill };

// A capture's size in pixels.
struct FrameSize {
    int width;
    int height;
};
// The widths a capture may be drawn at, 16:9 sizes from 640x360 to 3840x2160.
constexpr int kMinCaptureWidth = 640;
constexpr int kMaxCaptureWidth = 3840;
// Parses "1920x1080": exactly 16:9, within those widths; false for anything else.
bool parseFrameSize(const char* text, FrameSize* size);
// The tick a still picture shows unless told otherwise, the release's screenshot and
// the docs' one: 24 s in, the badge large and upright among the turning squares.
constexpr long kStillTick = 1600;

// A picture's default: one frame every kPictureTicks ticks (rateEveryNthTick).
constexpr long kPictureTicks = 3;
// The rate that shows one frame every n ticks, in lowest terms (n = 3: 200/9).
FrameRate rateEveryNthTick(long n);
// Parses "60" or "200/9" (whole numbers up to 1000000); false for anything else or zero.
bool parseFrameRate(const char* text, FrameRate* rate);
// Parses seconds such as "10", "2.5" or ".125" (at most 6 decimals, at most a day)
// into microseconds; false for junk, a sign, or zero.
bool parseSeconds(const char* text, long* micros);
// Parses a whole number from 1 to max; false for anything else.
bool parseCount(const char* text, long max, long* value);
// The number of frames at rate that fills micros, to the nearest frame, at least 1.
long frameCountFor(long micros, FrameRate rate);
// The tick output frame f shows: the whole number of tick periods in f / rate seconds.
long tickForFrame(long frame, FrameRate rate);
// The length of frames at rate, to the nearest microsecond.
long microsForFrames(long frames, FrameRate rate);
// "12.345678": microseconds as seconds, the way ffmpeg reads a duration.
std::string secondsText(long micros);
// The kind of output a path names, from its extension (case ignored).
OutputKind outputKindOf(const std::string& path);
// True for the kinds that carry the music.
bool isVideo(OutputKind kind);
// The H.264 video's rate in kbit/s at a size and frame rate: what a video site
// recommends for uploads. 0 up to 1280x720, which are encoded to a quality instead.
long h264KilobitsPerSecond(FrameSize size, FrameRate rate);
// Bytes of memory a capture at a size needs, the tool and ffmpeg together, with a
// margin over what was measured here.
long memoryNeeded(FrameSize size, OutputKind kind);
// Bytes the output will take on disk where that is known before it is made: raw
// frames exactly, a video at a set rate within a margin; 0 when it cannot be told.
long diskNeeded(FrameSize size, OutputKind kind, FrameRate rate, long frames, bool raw);
// ffmpeg's arguments (program name first) to encode raw 8-bit RGB frames of that size
// from standard input at rate into path, frames long; videos loop the music over
// the whole length, pictures are scaled to pictureWidth and loop forever. A video
// at a set rate is encoded to the same bytes from the same frames on any x86-64
// machine: libx264's threads and processor features and ffmpeg's are pinned.
std::vector<std::string> ffmpegArguments(OutputKind kind, const std::string& path, FrameSize size,
                                         FrameRate rate, long frames, const std::string& music,
                                         int pictureWidth);
