"""Reading a PNG and comparing a drawn frame with the reference picture, for the
test groups that get their pixels outside the in-process GL tests (a browser, Wine).

The tolerance is the desktop picture test's: per pixel the worst channel may differ
by 6 levels, and at most one pixel in a thousand may differ by more.
"""
import os

from PIL import Image, ImageChops
import harness  # noqa: F401 (it puts tools/constants on the path)
from constants import cpp_constant

REFERENCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                         "reference", "frame.png")
# The window's size, which every drawn frame and the reference picture have.
WIDTH, HEIGHT = cpp_constant("kWindowWidth"), cpp_constant("kWindowHeight")
CHANNEL_SLACK = 6


def read_png(path):
    """(width, height, RGB bytes top row first) of a PNG; alpha is dropped, not blended."""
    with Image.open(path, formats=["PNG"]) as image:
        rgb = image.convert("RGB")
    return rgb.width, rgb.height, rgb.tobytes()


def compare(rgb, reference=REFERENCE):
    """Compares RGB bytes (top row first, the reference's size) with the reference.
    Returns (within_tolerance, pixels differing by more than the slack, worst
    difference, mean difference per channel)."""
    w, h, want = read_png(reference)
    if len(rgb) != len(want):
        raise ValueError(f"got {len(rgb)} bytes of pixels, the reference has {len(want)}")
    diff = ImageChops.difference(Image.frombytes("RGB", (w, h), bytes(rgb)),
                                 Image.frombytes("RGB", (w, h), want))
    red, green, blue = diff.split()
    worst_channel = ImageChops.lighter(ImageChops.lighter(red, green), blue).histogram()
    differing = sum(worst_channel[CHANNEL_SLACK + 1:])
    worst = max(d for d, n in enumerate(worst_channel) if n)
    # The three channels' histograms, one after the other.
    total = sum((i % 256) * n for i, n in enumerate(diff.histogram()))
    return differing <= w * h // 1000, differing, worst, total / len(want)
