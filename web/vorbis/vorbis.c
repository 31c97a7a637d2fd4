// The music's decoder for browsers whose Web Audio cannot decode Ogg Vorbis (Safari
// before 18.4): stb_vorbis, the decoder the Windows program's SDL_mixer carries, built
// into a WebAssembly module of its own that the page fetches only when it needs it.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

#include <emscripten/emscripten.h>
#include <stdlib.h>

// What the last decode gave: the channels one after the other, each `frames` long.
static float* samples;
static int channels;
static int rate;

// Room for a file of `size` bytes, which the page then writes in.
EMSCRIPTEN_KEEPALIVE unsigned char* vorbisInput(int size) {
    return malloc((size_t)size);
}

// Decodes the whole file (and frees it): the frames per channel, or -1 when the
// file is no Ogg Vorbis or memory runs out. The length comes from the last page's
// granule position, so a loop decodes to exactly its own length.
EMSCRIPTEN_KEEPALIVE int vorbisDecode(unsigned char* data, int size) {
    free(samples);
    samples = NULL;
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(data, size, &error, NULL);
    int frames = -1;
    if (v) {
        const stb_vorbis_info info = stb_vorbis_get_info(v);
        const unsigned total = stb_vorbis_stream_length_in_samples(v);
        channels = info.channels;
        rate = (int)info.sample_rate;
        samples = total ? malloc((size_t)total * (size_t)channels * sizeof(float)) : NULL;
        if (samples) {
            float* out[STB_VORBIS_MAX_CHANNELS];
            int got = 0, n = 1;
            while (n > 0 && (unsigned)got < total) {
                for (int c = 0; c < channels; ++c) {
                    out[c] = samples + (size_t)c * total + (size_t)got;
                }
                n = stb_vorbis_get_samples_float(v, channels, out, (int)total - got);
                got += n;
            }
            frames = got;
        }
        stb_vorbis_close(v);
    }
    free(data);
    return frames;
}

// The last decode's samples, their channels and their rate in Hz.
EMSCRIPTEN_KEEPALIVE float* vorbisSamples(void) {
    return samples;
}
EMSCRIPTEN_KEEPALIVE int vorbisChannels(void) {
    return channels;
}
EMSCRIPTEN_KEEPALIVE int vorbisRate(void) {
    return rate;
}
