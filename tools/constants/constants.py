"""The program's own constants for the Python tests and tools, read from the C++
headers that define them (a `constexpr TYPE NAME = LITERAL;` line), so that no number
is typed a second time: kTickMilliseconds, kFrameDraws, ...
    from constants import cpp_constant
    cpp_constant("kTickMilliseconds")"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADERS = ["app/app.h", "render/render.h", "tools/capture/capture.h"]


def cpp_constant(name):
    """The value of the constexpr NAME in the program's headers: an int or a float."""
    pattern = re.compile(r"^\s*constexpr\s+(\w+)\s+%s\s*=\s*([-+\d.eE]+)f?\s*;" % re.escape(name),
                         re.M)
    for header in HEADERS:
        with open(os.path.join(ROOT, header), encoding="utf-8") as f:
            m = pattern.search(f.read())
        if m:
            return float(m.group(2)) if m.group(1) in ("float", "double") else int(m.group(2))
    raise KeyError("%s: no constexpr with a literal value in %s" % (name, ", ".join(HEADERS)))
