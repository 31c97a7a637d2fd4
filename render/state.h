// The frame's inputs: every GL name start-up made and the three animation clocks.
// The frame reads them; only the shell writes them, so the loaders below it hand
// back what they made instead of storing it here.
#pragma once

#include <GL/glew.h>

#include "assets/assets.h"
#include "geometry/geometry.h"

// Every GL name and shader location the frame reads. Only start-up writes it
// (geometry, textures, shader program, in that order); every frame reads it.
struct RenderResources {
    QuadBuffers quads;
    GLuint texture1, texture2, texture3, texture4; // 0 where the image failed to load
    ShaderProgram shader;
};
extern RenderResources renderResources;
// The textures in the order of their images in data/files.txt: texture1 is made from
// the first image, texture2 from the second, ...
constexpr GLuint RenderResources::*kImageTextures[] = {
    &RenderResources::texture1, &RenderResources::texture2, &RenderResources::texture3,
    &RenderResources::texture4};

// The three animation clocks' values together.
struct Clocks {
    float spin, tilt, scroll;
};
// The animation clocks: they count ticks, not time, start at 0 and never wrap.
// Only setClocks writes them: the timer once a tick (advanceClocks), and the tools
// and tests that draw a frame at chosen clocks; the frame reads them.
extern float spinClock;
extern float tiltClock;
extern float scrollClock;
// Sets the three clocks at once.
inline void setClocks(Clocks c) {
    spinClock = c.spin;
    tiltClock = c.tilt;
    scrollClock = c.scroll;
}
// The three clocks as they stand.
inline Clocks currentClocks() {
    return {spinClock, tiltClock, scrollClock};
}
