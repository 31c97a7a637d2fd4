// The capture plan's arithmetic: which tick a frame shows, how many frames a length
// holds, and what the options accept. Expected ticks follow from kTickMilliseconds,
// or are checked against the definition in another form.
#include <gtest/gtest.h>

#include "app/app.h"
#include "capture.h"

namespace {

constexpr long kTick = kTickMilliseconds;

// tick = floor(t / kTick ms) with t = f / rate, in the form tick kTick <= t < (tick + 1) kTick,
// all in whole units of 1 / (num) milliseconds.
void expectTickDefinition(long f, FrameRate r) {
    const long tick = tickForFrame(f, r);
    const long t = f * r.den * 1000; // milliseconds times r.num
    EXPECT_LE(tick * kTick * r.num, t) << f << " at " << r.num << "/" << r.den;
    EXPECT_GT((tick + 1) * kTick * r.num, t) << f << " at " << r.num << "/" << r.den;
}

} // namespace

TEST(CapturePlan, FramesOnATicksEdgeShowThatTick) {
    // Over an hour at 60 fps, every frame whose time is a whole number of ticks shows
    // exactly that tick, and the frame before it an earlier one (f / 60 * 1000 / kTick
    // in doubles comes out just below for some, such as frame 1953 of 15 ms ticks).
    long edges = 0;
    for (long f = 1; f <= 216000; ++f) {
        if (f * 1000 % (60 * kTick) == 0) {
            ++edges;
            EXPECT_EQ(tickForFrame(f, {60, 1}), f * 1000 / (60 * kTick)) << "frame " << f;
            EXPECT_LT(tickForFrame(f - 1, {60, 1}), f * 1000 / (60 * kTick)) << "frame " << f;
        }
    }
    EXPECT_GT(edges, 0);
    // One frame every n ticks: n ticks each, never n - 1 or n + 1.
    for (long n = 1; n <= 4; ++n) {
        const FrameRate r = rateEveryNthTick(n);
        EXPECT_EQ(r.num * n * kTick, 1000 * r.den) << n;
        for (long f = 0; f < 1000; ++f) {
            EXPECT_EQ(tickForFrame(f, r), n * f) << f << " every " << n << " ticks";
        }
    }
}

TEST(CapturePlan, TicksFollowTheDefinitionAtAnyRate) {
    const FrameRate rates[] = {{60, 1},
                               {30, 1},
                               {25, 1},
                               {24, 1},
                               rateEveryNthTick(1),
                               rateEveryNthTick(kPictureTicks),
                               {30000, 1001},
                               {24000, 1001},
                               {1000, 1},
                               {1, 7}};
    for (const FrameRate r : rates) {
        for (long f = 0; f < 3000; ++f) {
            expectTickDefinition(f, r);
        }
        // The longest capture allowed, a day, at the edges of the range of rates.
        expectTickDefinition(frameCountFor(86400000000L, r), r);
    }
    expectTickDefinition(86400000L, {1000000, 1000});
    expectTickDefinition(86400000L - 1, {999999, 1000});
}

TEST(CapturePlan, LengthsInFramesAndBack) {
    EXPECT_EQ(frameCountFor(500000, {30, 1}), 15);
    EXPECT_EQ(frameCountFor(10000000, {60, 1}), 600);
    EXPECT_EQ(frameCountFor(4000000, {200, 9}), 89);   // 88.9
    EXPECT_EQ(frameCountFor(10000000, {200, 9}), 222); // 222.2
    EXPECT_EQ(frameCountFor(50000, {30, 1}), 2);       // 1.5 rounds up
    EXPECT_EQ(frameCountFor(49999, {30, 1}), 1);
    EXPECT_EQ(frameCountFor(1, {60, 1}), 1); // never no frame at all
    EXPECT_EQ(frameCountFor(86400000000L, {1000000, 1000}), 86400000);
    EXPECT_EQ(frameCountFor(86400000000L, {30000, 1001}), 2589411); // 2589410.59

    EXPECT_EQ(microsForFrames(15, {30, 1}), 500000);
    EXPECT_EQ(microsForFrames(89, {200, 9}), 4005000);
    EXPECT_EQ(microsForFrames(1, {30000, 1001}), 33367); // 33366.67
    EXPECT_EQ(microsForFrames(2, {30000, 1001}), 66733); // 66733.33
    EXPECT_EQ(microsForFrames(86400000, {1000000, 1000}), 86400000000L);
    EXPECT_EQ(microsForFrames(2589411, {30000, 1001}), 86400013700L);

    EXPECT_EQ(secondsText(500000), "0.500000");
    EXPECT_EQ(secondsText(86400013700L), "86400.013700");
}

TEST(CapturePlan, RatesAndDurationsAcceptedAndRefused) {
    FrameRate r{0, 0};
    ASSERT_TRUE(parseFrameRate("60", &r));
    EXPECT_EQ(r.num, 60);
    EXPECT_EQ(r.den, 1);
    ASSERT_TRUE(parseFrameRate("30000/1001", &r));
    EXPECT_EQ(r.num, 30000);
    EXPECT_EQ(r.den, 1001);
    ASSERT_TRUE(parseFrameRate("1000", &r));
    for (const char* bad : {"", "0", "0/5", "60/0", "-60", "+60", "59.94", "60/", "/9", " 60",
                            "60 ", "1001", "2001/2", "99999999999999999999", "60/1/1", "6O"}) {
        EXPECT_FALSE(parseFrameRate(bad, &r)) << "'" << bad << "'";
    }

    long us = 0;
    ASSERT_TRUE(parseSeconds("10", &us));
    EXPECT_EQ(us, 10000000);
    ASSERT_TRUE(parseSeconds("2.5", &us));
    EXPECT_EQ(us, 2500000);
    ASSERT_TRUE(parseSeconds(".125", &us));
    EXPECT_EQ(us, 125000);
    ASSERT_TRUE(parseSeconds("0.000001", &us));
    EXPECT_EQ(us, 1);
    ASSERT_TRUE(parseSeconds("86400", &us));
    EXPECT_EQ(us, 86400000000L);
    for (const char* bad : {"", ".", "0", "0.000000", "-1", "1e3", "1.1234567", "86400.000001",
                            "2.5s", "1..5", "1,5", "99999999999999999999"}) {
        EXPECT_FALSE(parseSeconds(bad, &us)) << "'" << bad << "'";
    }

    long n = 0;
    ASSERT_TRUE(parseCount("640", 1280, &n));
    EXPECT_EQ(n, 640);
    for (const char* bad : {"", "0", "1281", "-2", "12x"}) {
        EXPECT_FALSE(parseCount(bad, 1280, &n)) << "'" << bad << "'";
    }
}

TEST(CapturePlan, OutputKindFromTheName) {
    EXPECT_EQ(outputKindOf("marrowby.mp4"), OutputKind::H264Video);
    EXPECT_EQ(outputKindOf("out/Demo.MP4"), OutputKind::H264Video);
    EXPECT_EQ(outputKindOf("a.webm"), OutputKind::Vp9Video);
    EXPECT_EQ(outputKindOf("docs/demo.webp"), OutputKind::WebpPicture);
    EXPECT_EQ(outputKindOf("x.gif"), OutputKind::GifPicture);
    EXPECT_EQ(outputKindOf("a.mp4.part"), OutputKind::Unknown);
    EXPECT_EQ(outputKindOf("mp4"), OutputKind::Unknown);
    EXPECT_EQ(outputKindOf("a.avi"), OutputKind::Unknown);
    EXPECT_TRUE(isVideo(OutputKind::H264Video));
    EXPECT_TRUE(isVideo(OutputKind::Vp9Video));
    EXPECT_FALSE(isVideo(OutputKind::WebpPicture));
    EXPECT_FALSE(isVideo(OutputKind::GifPicture));
}

TEST(CapturePlan, SizesAndTheirRates) {
    FrameSize s{0, 0};
    for (const char* bad : {"", "1920", "x1080", "1920x1081", "1080x1920", "624x351", "3856x2169",
                            "1920X1080", "1920x1080 ", "-640x-360", "0x0", "99999999999x1080"}) {
        EXPECT_FALSE(parseFrameSize(bad, &s)) << "'" << bad << "'";
    }
    // Every 16:9 size: up to the window's a quality, not a rate; above it at least the
    // 6 Mbit/s a party asks of 1080p, and at 2160p a video site's ranges (53 to 68
    // Mbit/s at 48 to 60 fps, 35 to 45 below).
    for (const FrameRate r : {FrameRate{24, 1}, FrameRate{30000, 1001}, FrameRate{60, 1}}) {
        for (int w = kMinCaptureWidth; w <= kMaxCaptureWidth; w += 16) {
            const std::string text = std::to_string(w) + "x" + std::to_string(w * 9 / 16);
            ASSERT_TRUE(parseFrameSize(text.c_str(), &s)) << text;
            const long k = h264KilobitsPerSecond(s, r);
            EXPECT_TRUE(w <= kWindowWidth ? k == 0 : k >= 6000) << text << ": " << k;
        }
        const long uhd = h264KilobitsPerSecond({3840, 2160}, r);
        EXPECT_TRUE(r.num > 30 * r.den ? uhd >= 53000 && uhd <= 68000
                                       : uhd >= 35000 && uhd <= 45000);
    }
}
