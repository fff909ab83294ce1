#!/usr/bin/python3
"""Checks the checked-in icon files: tools/make-icon makes exactly them, and
they are well-formed images of the right sizes showing the mark.

    icon_files_test.py SOURCE_DIR WORK_DIR"""

import filecmp
import os
import shutil
import subprocess
import sys
import unittest

import resource_formats as rf

SOURCE_DIR, WORK_DIR = sys.argv[1:3]
RESOURCES = os.path.join(SOURCE_DIR, "resources")
HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256]
# (width in the .ico's directory, pixels, stored as PNG)
ICO_IMAGES = [(16, 16, False), (24, 24, False), (32, 32, False), (48, 48, False), (0, 256, True)]


def generated_files():
    return sorted(["morvane.ico"] + [os.path.join("icons", "hicolor", f"{s}x{s}", "apps", "morvane.png")
                                     for s in HICOLOR_SIZES])


def read(*parts):
    with open(os.path.join(*parts), "rb") as f:
        return f.read()


def hicolor(size):
    return rf.read_png(read(RESOURCES, "icons", "hicolor", f"{size}x{size}", "apps", "morvane.png"))


class Regenerated(unittest.TestCase):
    def test_make_icon_makes_the_checked_in_files_byte_for_byte(self):
        out = os.path.join(WORK_DIR, "make-icon")
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "make-icon"), out], check=True)
        made = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, files in os.walk(out) for f in files)
        self.assertEqual(generated_files(), made)
        for name in made:
            self.assertTrue(filecmp.cmp(os.path.join(out, name), os.path.join(RESOURCES, name), shallow=False),
                            f"{name} differs from what tools/make-icon makes: run it and check the result in")


class HicolorPngs(unittest.TestCase):
    def test_each_is_rgba_of_its_size(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                png = hicolor(size)
                self.assertEqual((size, size, 8, 6), png[:4])

    def test_each_shows_the_mark(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                pixels = hicolor(size).pixels
                corners = [pixels[0][0], pixels[0][-1], pixels[-1][0], pixels[-1][-1]]
                self.assertEqual([0] * 4, [a for (_, _, _, a) in corners], "rounded corners are transparent")
                opaque = [p[:3] for row in pixels for p in row if p[3] == 255]
                self.assertGreater(len(opaque), size * size // 2, "the square is opaque")
                self.assertIn((255, 255, 255), opaque, "white lanes")
                self.assertIn((255, 179, 0), opaque, "the amber stroke")
                blue = [c for c in opaque if c[2] > 150 and c[0] < 80]
                self.assertGreater(len(blue), size * size // 4, "a blue square")


class Ico(unittest.TestCase):
    def test_five_images_in_order(self):
        kind, images = rf.read_ico(read(RESOURCES, "morvane.ico"))
        self.assertEqual(1, kind)
        self.assertEqual([(w, w, 0, 0, 1, 32) for w, _, _ in ICO_IMAGES], [e[:6] for e, _ in images])

    def test_images_are_the_hicolor_pixels(self):
        _, images = rf.read_ico(read(RESOURCES, "morvane.ico"))
        for (entry, data), (_, pixels, as_png) in zip(images, ICO_IMAGES):
            with self.subTest(pixels=pixels):
                if as_png:
                    self.assertEqual(read(RESOURCES, "icons", "hicolor", "256x256", "apps", "morvane.png"), data)
                    continue
                dib = rf.read_icon_dib(data)
                self.assertEqual((pixels, pixels, 32, 0), dib[:4])
                self.assertEqual(hicolor(pixels).pixels, dib.pixels)
                self.assertEqual([[a == 0 for (_, _, _, a) in row] for row in dib.pixels], dib.mask)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
