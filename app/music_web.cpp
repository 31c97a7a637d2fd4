// The music in a web page. It is not in the preloaded package: the first frame
// waits only for the program, the shaders and the images. marrowby.ogg is fetched
// on its own when the program starts, decoded by the browser's Web Audio and looped
// sample-exactly by it once it has arrived and the visitor has clicked, tapped or
// pressed a key (browsers hold audio back until then). Until then, and for good when
// it cannot arrive or cannot be decoded, the demo runs silently, as it does on the
// desktop without a sound device.
//
// The loop plays through a gain: the visitor's sound control (the page's state says
// muted) turns it to 0 and back, and the loop keeps its place. A visitor who chose
// silence before the program started is not waited for: clicks and keys start nothing
// until the control turns the sound on. While the page is hidden the audio context is
// suspended; shown again it is resumed, and where the browser wants a gesture for that
// (or the system interrupted the audio session) the music waits for one again. While
// the page's state says paused the audio context is suspended and the loop keeps its
// place; Play resumes it. The demo's end or failure stops it.
//
// A browser whose Web Audio cannot decode Ogg Vorbis (Safari before 18.4) gets the
// music decoded by the page: vorbis.wasm.gz, stb_vorbis built into a module of its
// own (web/vorbis/vorbis.c), fetched only then.
//
// The music itself is JavaScript, in app/music_web.js, which also says what it reads
// of the page's state (Module.state) and writes there.
#include "app/app.h"

#include <cstdlib>

// Defined in app/music_web.js.
extern "C" {
void webMusicStart();
void webMusicStop();
}

// A page outlives the program: without this the music would play on after Escape.
static void stopMusic() {
    webMusicStop();
}

// No audio driver prints anything in a page.
void quietAudioDriverMessages() {}

void startMusic() {
    webMusicStart();
    std::atexit(stopMusic);
}
