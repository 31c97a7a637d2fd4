"""Makes the page in one file from a built site: its index.html with the icon as a data:
URL, the files of from-disk.js and the page's script inline, no preloads (every byte is
in the file already), and the licences at its end in an HTML comment. Nothing in it
names another file, so it runs alone, from disk or from any host. Run by
scripts/build-web; the same site, script and notices give the same bytes.

Usage: one-file.py SITE SCRIPT NOTICES OUT
  SITE     the built site (index.html, icon.svg, from-disk.js, LICENSE.txt)
  SCRIPT   the page's script bundled for the one file (it takes its files from above it)
  NOTICES  the third-party notices written for the one file
"""
import base64
import os
import re
import sys

# What the file is, in place of the site's page's opening comment.
ABOUT = """<!-- marrowby &c &c in one file: the demo's page with its script, the program, its
     package of shaders and images, the music and the music's own decoder inside, in
     base64 in its first script, to be opened from disk and passed on alone. Its
     licences are in the comment at its end. Made by scripts/build-web. -->"""


def replace_once(page, pattern, by, what):
    """`page` with the one match of `pattern` replaced by `by` (a string, taken as is)."""
    found = re.findall(pattern, page, flags=re.S)
    if len(found) != 1:
        sys.exit("one-file.py: index.html has %d %s, not one" % (len(found), what))
    return re.sub(pattern, lambda _: by, page, flags=re.S)


def inline_script(name, text):
    # Inside <script> the first "</script" ends it, and "<!--" changes how the rest
    # is read: neither may appear (esbuild's output and base64 hold none).
    if re.search(r"</script|<!--", text, flags=re.I):
        sys.exit("one-file.py: %s holds </script or <!-- and cannot be put inline" % name)
    return "<script>\n" + text.rstrip("\n") + "\n</script>"


def comment(text):
    # What ends an HTML comment, or is an error inside one, may not appear in it.
    if re.search(r"-->|--!>|<!--", text):
        sys.exit("one-file.py: the notices hold -->, --!> or <!--, which would end their comment")
    return "<!--\n" + text.rstrip("\n") + "\n-->\n"


def main():
    site, script, notices, out = sys.argv[1:5]

    def read(path, mode="r"):
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
            return f.read()

    page = read(os.path.join(site, "index.html"))
    page = replace_once(page, r"(?<=^<!doctype html>\n)<!--.*?-->", ABOUT, "opening comments")
    # The head's one inline script starts the three downloads' preloads.
    page = replace_once(page, r"\n<script>(?:(?!</script>).)*</script>(?=\n(?:(?!</head>).)*</head>)",
                        "", "inline scripts in its <head>")
    icon = "data:image/svg+xml;base64," + base64.b64encode(
        read(os.path.join(site, "icon.svg"), "rb")).decode("ascii")
    page = replace_once(page, r'href="icon\.svg"', 'href="%s"' % icon, 'href="icon.svg"')
    scripts = inline_script("from-disk.js", read(os.path.join(site, "from-disk.js"))) + "\n" + \
        inline_script(script, read(script))
    page = replace_once(page, r'<script src="page\.js"></script>', scripts,
                        '<script src="page.js">')
    licences = read(os.path.join(site, "LICENSE.txt")).rstrip("\n") + "\n\n\n" + read(notices)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page + comment(licences))


if __name__ == "__main__":
    main()
