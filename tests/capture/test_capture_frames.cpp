// The captured frames are the program's own: the capture tool runs as its own process
// and writes raw frames; this test draws the same ticks itself with the start-up and
// frame code, the clocks stepped from 0 by the program's tick, and compares every byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "offscreen.h"
#include "render/render.h"

namespace {

// The frame the program shows after n ticks, drawn in this process at w x h.
std::vector<unsigned char> frameAfterTicks(long n, int w = kWindowWidth, int h = kWindowHeight) {
    static int drawnWidth = 0; // 16:9: the width says the size
    if (drawnWidth == 0) {
        if (!createOffscreenContext()) {
            std::fprintf(stderr, "no GL context\n");
            std::abort();
        }
        EXPECT_TRUE(loadDemoResources(MARROWBY_DATA_DIR));
    }
    if (w != drawnWidth) {
        createOffscreenFramebuffer(w, h);
        drawnWidth = w;
    }
    setClocksToTick(n);
    drawFrame();
    return readFramebufferRgb(w, h);
}

// Runs the capture tool for frames at rate and size and returns what it wrote, raw.
std::string captureRaw(const std::string& rate, long frames, int w, int h) {
    const std::string path = ::testing::TempDir() + "capture-frames-" + std::to_string(getpid());
    const std::string command = std::string(CAPTURE_BIN) + " --data " + MARROWBY_DATA_DIR +
                                " --fps " + rate + " --frames " + std::to_string(frames) +
                                " --size " + std::to_string(w) + "x" + std::to_string(h) +
                                " --raw " + path + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// The tool's first `frames` frames at num/den fps must be the frames after the ticks
// their times fall in, in order: frame f at f den / num s shows tick
// floor(f den 1000 / (num kTickMilliseconds)).
void expectFramesAtRate(long num, long den, long frames, int w = kWindowWidth,
                        int h = kWindowHeight) {
    const size_t frameBytes = size_t(w) * h * 3;
    const std::string rate = std::to_string(num) + "/" + std::to_string(den);
    std::vector<long> ticks;
    for (long f = 0; f < frames; ++f) {
        ticks.push_back(f * den * 1000 / (num * kTickMilliseconds));
    }
    const std::string raw = captureRaw(rate, frames, w, h);
    ASSERT_EQ(raw.size(), ticks.size() * frameBytes);
    for (size_t f = 0; f < ticks.size(); ++f) {
        const std::vector<unsigned char> want = frameAfterTicks(ticks[f], w, h);
        EXPECT_EQ(std::memcmp(raw.data() + f * frameBytes, want.data(), frameBytes), 0)
            << "frame " << f << " at " << rate << " fps, " << w << "x" << h
            << ", is not the frame after " << ticks[f] << " ticks";
    }
}

} // namespace

TEST(CaptureFrames, SixtyPerSecondIncludingATicksEdge) {
    // Frame 3 k lands exactly on tick 50 k / kTickMilliseconds's edge where that is whole.
    expectFramesAtRate(60, 1, 11);
}

TEST(CaptureFrames, TwentyFourPerSecond) {
    expectFramesAtRate(24, 1, 5);
}

TEST(CaptureFrames, EveryThirdTick) {
    expectFramesAtRate(1000, 3 * kTickMilliseconds, 4);
}

TEST(CaptureFrames, OneSecondAt1080pAndOneFrameAt2160p) {
    expectFramesAtRate(60, 1, 60, 1920, 1080);
    expectFramesAtRate(60, 1, 1, 3840, 2160);
}

TEST(CaptureFrames, NeighbouringTicksDrawDifferentFrames) {
    // Without this the comparisons above could not tell a tick from the next one.
    const std::vector<unsigned char> a = frameAfterTicks(9);
    const std::vector<unsigned char> b = frameAfterTicks(10);
    EXPECT_NE(a, b);
}
