// Entry point of the asset generator: writes the images and the music into
// a folder (data/ for the committed copies), the program's icons (PNG for Linux
// and the web page, ICO for Windows), or a short loop of the music alone.
#include "gen_assets.h"

#include "data_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

// The images' names, in data/files.txt's order.
static const char* const kImageFiles[] = {MARROWBY_IMAGE_FILES};

// Prints the three accepted command forms to stderr and returns 2, so a bad command line exits
// differently from a failed write, which returns 1.
static int usage() {
    std::fprintf(stderr, "usage: gen-assets [--images-only] DIR\n"
                         "       gen-assets --icons DIR\n"
                         "       gen-assets --loop-bars N FILE.ogg\n");
    return 2;
}

// Fails if the file cannot be opened, if fewer bytes are written than asked, or if closing fails;
// fclose is checked because buffered data may first reach the file there.
static bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen-assets: cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "gen-assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

static bool writeMusic(const std::string& path, int bars) {
    // Renders the first `bars` bars and encodes them; the message names the path because
    // writeOggVorbis only returns false.
    if (!writeOggVorbis(path, renderMusic(bars))) {
        std::fprintf(stderr, "gen-assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--loop-bars") == 0) {
        // atoi gives 0 for text that is not a number, so "--loop-bars x" fails the 1-to-kSongBars
        // check and prints usage.
        const int bars = std::atoi(argv[2]);
        if (bars < 1 || bars > kSongBars) {
            return usage();
        }
        return writeMusic(argv[3], bars) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0) {
        // The emblem drawn afresh at each size a desktop or a web page asks for,
        // not scaled down.
        std::vector<int> pngSizes(std::begin(kIconSizes), std::end(kIconSizes));
        pngSizes.insert(pngSizes.end(), std::begin(kWebIconSizes), std::end(kWebIconSizes));
        // Sizes 48, 128, 256, 192 and 512 in turn, each written as marrowby-SIZE.png; the first
        // failure exits with 1, leaving earlier files in place.
        for (int size : pngSizes) {
            const std::vector<unsigned char> png = encodePng(drawEmblemImage(size));
            const std::string path =
                std::string(argv[2]) + "/marrowby-" + std::to_string(size) + ".png";
            if (png.empty() || !writeFile(path, png)) {
                return 1;
            }
        }
        // The ICO's 16, 32, 48 and 256 pixel images are drawn afresh too, not taken from the PNGs.
        std::vector<Canvas> windowsSizes;
        for (int size : kWindowsIconSizes) {
            windowsSizes.push_back(drawEmblemImage(size));
        }
        const std::vector<unsigned char> ico = encodeIco(windowsSizes);
        return !ico.empty() && writeFile(std::string(argv[2]) + "/marrowby.ico", ico) ? 0 : 1;
    }
    bool images = true, music = true;
    std::string dir;
    // Only "--images-only DIR" or a single argument not starting with '-' gets past here; any
    // other option is a usage error.
    if (argc == 3 && std::strcmp(argv[1], "--images-only") == 0) {
        music = false;
        dir = argv[2];
    } else if (argc == 2 && argv[1][0] != '-') {
        dir = argv[1];
    } else {
        return usage();
    }
    dir += "/";
    // Names come from data_files.h and drawings from kDataImages, paired by index; a count
    // mismatch stops before any file is written.
    if (kDataImageCount != int(std::size(kImageFiles))) {
        std::fprintf(stderr, "gen-assets: data/files.txt names %d images, the generator draws %d\n",
                     int(std::size(kImageFiles)), kDataImageCount);
        return 1;
    }
    for (int i = 0; images && i < kDataImageCount; ++i) {
        const DataImage& image = kDataImages[i];
        if (!writeFile(dir + kImageFiles[i],
                       encodeTga(image.draw(), image.orientation, image.alpha))) {
            return 1;
        }
    }
    // The whole song, kSongBars bars, is written last, after every image.
    if (music && !writeMusic(dir + MARROWBY_MUSIC_FILE, kSongBars)) {
        return 1;
    }
    return 0;
}
