"""The program's own constants for the Python tests and tools, read from the C++
headers that define them (a `constexpr TYPE NAME = LITERAL;` line, or
`constexpr char NAME[] = "TEXT";`), so that no number or text is typed a second
time: kTickMilliseconds, kFrameDraws, kWindowTitle, ... And the frame's layer table
(render/scene.cpp's kFrameLayers), read the same way.
    from constants import cpp_constant
    cpp_constant("kTickMilliseconds")
    python3 tools/constants/constants.py kWindowTitle     (prints it, for scripts)"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = ["app/app.h", "render/render.h", "geometry/geometry.h", "tools/capture/capture.h",
           "tools/offscreen/offscreen.h"]


def _read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def cpp_constant(name):
    """The value of the constexpr NAME in the program's headers: an int, a float or a
    str (a char array initialised from a plain string literal)."""
    number = re.compile(r"^\s*constexpr\s+(\w+)\s+%s\s*=\s*([-+\d.eE]+)f?\s*;" % re.escape(name),
                        re.M)
    text = re.compile(r'^\s*constexpr\s+char\s+%s\[\]\s*=\s*"([^"\\]*)"\s*;' % re.escape(name),
                      re.M)
    for header in HEADERS:
        source = _read(header)
        m = number.search(source)
        if m:
            return float(m.group(2)) if m.group(1) in ("float", "double") else int(m.group(2))
        m = text.search(source)
        if m:
            return m.group(1)
    raise KeyError("%s: no constexpr with a literal value in %s" % (name, ", ".join(HEADERS)))


# One row of kFrameLayers: {&RenderResources::textureN, QUAD, Unit::U, Sampler::S, DRAWS}.
_LAYER = re.compile(r"\{\s*&RenderResources::texture(\d+)\s*,\s*(\w+)\s*,\s*Unit::(\w+)\s*,"
                    r"\s*Sampler::(\w+)\s*,\s*(\w+)\s*\}")


def frame_layers():
    """The frame's layers in draw order, as render/scene.cpp's kFrameLayers states them:
    each a dict with `texture` (its number: 1 for the first image of data/files.txt),
    `quad` (the index buffer bound once, or None when draw k binds quad k), `unit`
    (selects texture unit 0 again), `sampler` (sets the sampler) and `draws`."""
    table = re.search(r"kFrameLayers\[\w*\]\s*=\s*\{(.*?)\n\};", _read("render/scene.cpp"),
                      re.S).group(1)
    value = (lambda word: int(word) if word.isdigit() else cpp_constant(word))
    layers = []
    for texture, quad, unit, sampler, draws in _LAYER.findall(table):
        quad = value(quad)
        layers.append({"texture": int(texture), "quad": None if quad < 0 else quad,
                       "unit": unit == "Selected", "sampler": sampler == "Set",
                       "draws": value(draws)})
    # A row this reading missed would shift every draw after it.
    if sum(layer["draws"] for layer in layers) != cpp_constant("kFrameDraws"):
        raise ValueError("render/scene.cpp: kFrameLayers read as %r, which does not add up "
                         "to kFrameDraws" % layers)
    return layers


if __name__ == "__main__":
    print(cpp_constant(sys.argv[1]))
