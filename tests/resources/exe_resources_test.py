#!/usr/bin/python3
"""Checks the resources compiled into the Windows executable.

    exe_resources_test.py MORVANE_EXE SOURCE_DIR MACHINE [GROUP...]

MACHINE is the processor the executable is built for: i386 or amd64. GROUP is
one of the test classes below (Machine, Imports, Manifest, Version, Icon); all of them
without one."""

import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

import resource_formats as rf

EXE, SOURCE_DIR, MACHINE = sys.argv[1:4]
US_ENGLISH = 0x0409

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"


def v1(tag):
    return f"{{{ASM_V1}}}{tag}"


def v3(tag):
    return f"{{{ASM_V3}}}{tag}"


def compat(tag):
    return f"{{{COMPAT}}}{tag}"


def supported_os(guid):
    return (compat("supportedOS"), {"Id": guid}, [])


# (tag, attributes, children): the whole manifest, in document order.
EXPECTED_MANIFEST = (v1("assembly"), {"manifestVersion": "1.0"}, [
    (v1("dependency"), {}, [
        (v1("dependentAssembly"), {}, [
            (v1("assemblyIdentity"), {
                "type": "win32",
                "name": "Microsoft.Windows.Common-Controls",
                "version": "6.0.0.0",
                "publicKeyToken": "6595b64144ccf1df",
                "language": "*",
                "processorArchitecture": "*",
            }, []),
        ]),
    ]),
    (v3("trustInfo"), {}, [
        (v3("security"), {}, [
            (v3("requestedPrivileges"), {}, [
                (v3("requestedExecutionLevel"), {"level": "asInvoker", "uiAccess": "false"}, []),
            ]),
        ]),
    ]),
    (compat("compatibility"), {}, [
        (compat("application"), {}, [
            supported_os("{e2011457-1546-43c5-a5fe-008deee3d3f0}"),  # Vista
            supported_os("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"),  # 7
            supported_os("{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"),  # 8
            supported_os("{1f676c76-80e1-4239-95bb-83d0f6d0da78}"),  # 8.1
            supported_os("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"),  # 10 and 11
        ]),
    ]),
])

# Namespaces declared on the root element (prefix: URI).
EXPECTED_ROOT_NAMESPACES = {"": ASM_V1, "asmv3": ASM_V3}

XML_DECLARATION = re.compile(
    rb'<\?xml\s+version\s*=\s*"1\.0"\s+encoding\s*=\s*"UTF-8"\s+standalone\s*=\s*"yes"\s*\?>')


# The version block says 1.0.0.0, whatever the build calls its version.
VERSION_PARTS = (1, 0, 0, 0)
DOTTED_VERSION = "1.0.0.0"


def read_exe():
    with open(EXE, "rb") as f:
        return rf.read_pe_resources(f.read())


class ResourceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = read_exe()

    def only(self, type_):
        """The one resource of a type, which must be there exactly once."""
        found = [r for r in self.resources if r.type == type_]
        self.assertEqual(1, len(found), f"resources of type {type_}: {[(r.name, r.language) for r in found]}")
        return found[0]


class Machine(unittest.TestCase):
    # The COFF header's machine field and the optional header's magic: a 32-bit
    # image (PE32) for i386, a 64-bit one (PE32+) for amd64.
    EXPECTED = {"i386": (0x14C, 0x10B), "amd64": (0x8664, 0x20B)}

    def test_built_for_its_processor(self):
        with open(EXE, "rb") as f:
            image = f.read()
        (pe,) = rf.unpack("<I", image, 0x3C)
        self.assertEqual(image[pe:pe + 4], b"PE\0\0")
        (machine,) = rf.unpack("<H", image, pe + 4)
        (magic,) = rf.unpack("<H", image, pe + 24)
        self.assertEqual((machine, magic), self.EXPECTED[MACHINE], f"{EXE} is not a Windows {MACHINE} program")

    def test_no_link_time_in_its_header(self):
        # The COFF header's TimeDateStamp is 0 (-Wl,--no-insert-timestamp): a
        # link time would make each build's executable differ. The packages
        # hide it (strip stamps the copy it packs), the build tree's does not.
        with open(EXE, "rb") as f:
            image = f.read()
        (pe,) = rf.unpack("<I", image, 0x3C)
        (stamp,) = rf.unpack("<I", image, pe + 8)
        self.assertEqual(0, stamp, f"{EXE} carries the time {stamp} in its header")


class Imports(unittest.TestCase):
    # What kernel32.dll has since Windows 7 or 10 and the program looks up at run
    # time, so that it loads on Vista, the oldest system its manifest names. The
    # build's headers refuse any other newer call (_WIN32_WINNT 0x0600).
    NEWER_THAN_VISTA = {
        "GetActiveProcessorCount", "GetActiveProcessorGroupCount",
        "GetThreadGroupAffinity", "SetThreadGroupAffinity",
        "GetProcessDefaultCpuSets", "GetSystemCpuSetInformation",
    }

    def test_imports_nothing_that_vista_lacks(self):
        with open(EXE, "rb") as f:
            imports = rf.read_pe_imports(f.read())
        # The table is read at all: a call the program makes directly is in it.
        self.assertIn(("kernel32.dll", "GetProcessAffinityMask"), imports)
        newer = sorted(f"{dll}!{name}" for dll, name in imports if name in self.NEWER_THAN_VISTA)
        self.assertEqual([], newer, f"{EXE} imports what Windows Vista does not have: its loader refuses it")


class Manifest(ResourceTest):
    def test_one_manifest_with_id_1_in_us_english(self):
        manifest = self.only(rf.RT_MANIFEST)
        self.assertEqual((1, US_ENGLISH), (manifest.name, manifest.language))

    def test_xml_declaration(self):
        data = self.only(rf.RT_MANIFEST).data
        self.assertRegex(data.split(b"\n", 1)[0], XML_DECLARATION)

    def test_root_declares_its_namespaces(self):
        data = self.only(rf.RT_MANIFEST).data
        declared, events = {}, ET.XMLPullParser(events=("start-ns", "start"))
        events.feed(data)
        for event, item in events.read_events():
            if event == "start":
                break
            prefix, uri = item
            declared[prefix] = uri
        self.assertEqual(EXPECTED_ROOT_NAMESPACES, declared)

    def test_elements_in_order(self):
        root = ET.fromstring(self.only(rf.RT_MANIFEST).data)

        def compare(element, expected, path):
            tag, attributes, children = expected
            here = f"{path}/{element.tag}"
            self.assertEqual(tag, element.tag, path)
            self.assertEqual(attributes, dict(element.attrib), here)
            self.assertEqual("", (element.text or "").strip(), f"text in {here}")
            self.assertEqual([c[0] for c in children], [c.tag for c in element], f"children of {here}")
            for child, expected_child in zip(element, children):
                self.assertEqual("", (child.tail or "").strip(), f"text after {here}/{child.tag}")
                compare(child, expected_child, here)

        compare(root, EXPECTED_MANIFEST, "")


class Version(ResourceTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        found = [r for r in cls.resources if r.type == rf.RT_VERSION]
        cls.root = rf.read_version_node(found[0].data) if len(found) == 1 else None

    def setUp(self):
        self.only(rf.RT_VERSION)

    def test_one_version_block_with_id_1_in_us_english(self):
        version = self.only(rf.RT_VERSION)
        self.assertEqual((1, US_ENGLISH), (version.name, version.language))

    def test_fixed_part(self):
        self.assertEqual(("VS_VERSION_INFO", 0), (self.root.key, self.root.value_type))
        major, minor, patch, build = VERSION_PARTS
        expected = {
            "Signature": 0xFEEF04BD,
            "StrucVersion": 0x00010000,
            "FileVersionMS": major << 16 | minor,
            "FileVersionLS": patch << 16 | build,
            "ProductVersionMS": major << 16 | minor,
            "ProductVersionLS": patch << 16 | build,
            "FileFlagsMask": 0x3F,
            "FileFlags": 0,
            "FileOS": 0x4,       # VOS__WINDOWS32
            "FileType": 0x1,     # VFT_APP
            "FileSubtype": 0,
            "FileDateMS": 0,
            "FileDateLS": 0,
        }
        fixed = rf.read_fixed_file_info(self.root.value)
        for field in rf.FIXED_FILE_INFO_FIELDS:
            self.assertEqual(hex(expected[field]), hex(fixed[field]), field)

    def test_blocks(self):
        self.assertEqual(["StringFileInfo", "VarFileInfo"], [c.key for c in self.root.children])

    def test_string_table(self):
        string_info = self.root.children[0]
        self.assertEqual(["040904E4"], [t.key for t in string_info.children])
        expected = [
            ("FileVersion", DOTTED_VERSION),
            ("ProductVersion", DOTTED_VERSION),
            ("ProgramID", "org.morvane.Morvane"),
            ("FileDescription", "Morvane"),
            ("ProductName", "Morvane"),
        ]
        strings = string_info.children[0].children
        self.assertEqual([k for k, _ in expected], [s.key for s in strings])
        for (key, value), string in zip(expected, strings):
            self.assertEqual((1, value, 1), (string.value_type, string.value, string.value_nuls),
                             f"{key}: text type, the value, one terminating NUL")

    def test_translation(self):
        var_info = self.root.children[1]
        self.assertEqual(["Translation"], [v.key for v in var_info.children])
        translation = var_info.children[0]
        self.assertEqual(0, translation.value_type)
        self.assertEqual((US_ENGLISH, 1252), rf.unpack("<HH", translation.value))
        self.assertEqual(4, len(translation.value))


# (width in the group, pixels, stored as PNG)
EXPECTED_ICONS = [(16, 16, False), (24, 24, False), (32, 32, False), (48, 48, False), (0, 256, True)]


def hicolor_png(size):
    path = os.path.join(SOURCE_DIR, "resources", "icons", "hicolor", f"{size}x{size}", "apps", "morvane.png")
    with open(path, "rb") as f:
        return f.read()


class Icon(ResourceTest):
    def group(self):
        group = self.only(rf.RT_GROUP_ICON)
        kind, entries = rf.read_icon_group(group.data)
        self.assertEqual(1, kind, "an icon group, not a cursor group")
        return group, entries

    def images(self):
        """The group's entries with the RT_ICON data each names."""
        _, entries = self.group()
        icons = {r.name: r for r in self.resources if r.type == rf.RT_ICON}
        out = []
        for entry in entries:
            self.assertIn(entry.ref, icons, f"group entry names icon {entry.ref}")
            out.append((entry, icons[entry.ref]))
        return out

    def test_one_group_named_mainicon_in_us_english(self):
        group, _ = self.group()
        self.assertEqual(("MAINICON", US_ENGLISH), (group.name, group.language))

    def test_group_entries(self):
        _, entries = self.group()
        self.assertEqual(len(EXPECTED_ICONS), len(entries))
        for entry, (side, pixels, _) in zip(entries, EXPECTED_ICONS):
            self.assertEqual((side, side, 0, 0, 1, 32), entry[:6], f"{pixels} px entry")

    def test_every_icon_belongs_to_the_group_and_matches_its_entry(self):
        images = self.images()
        icon_ids = sorted(r.name for r in self.resources if r.type == rf.RT_ICON)
        self.assertEqual(sorted(e.ref for e, _ in images), icon_ids)
        for entry, icon in images:
            self.assertEqual(US_ENGLISH, icon.language, f"icon {icon.name}")
            self.assertEqual(entry.size, len(icon.data), f"icon {icon.name}: size in the group")

    def test_bitmaps_are_32_bit_with_alpha_and_mask_agreeing(self):
        for (entry, icon), (_, pixels, as_png) in zip(self.images(), EXPECTED_ICONS):
            if as_png:
                continue
            with self.subTest(pixels=pixels):
                dib = rf.read_icon_dib(icon.data)
                self.assertEqual((pixels, pixels, 32, 0), dib[:4], "width, height, bits, BI_RGB")
                alphas = {a for row in dib.pixels for (_, _, _, a) in row}
                self.assertTrue({0, 255} <= alphas, "transparent corners and an opaque body")
                for y in range(pixels):
                    self.assertEqual([a == 0 for (_, _, _, a) in dib.pixels[y]], dib.mask[y], f"mask row {y}")
                # The same pixels as the Linux icon of this size: rows and channels in order.
                png = rf.read_png(hicolor_png(pixels))
                self.assertEqual(png.pixels, dib.pixels)

    def test_256_is_a_png(self):
        (_, icon), (_, pixels, _) = self.images()[-1], EXPECTED_ICONS[-1]
        self.assertTrue(icon.data.startswith(rf.PNG_SIGNATURE))
        png = rf.read_png(icon.data)
        self.assertEqual((256, 256, 8, 6), png[:4], "256x256, 8-bit RGBA")
        self.assertEqual(hicolor_png(pixels), icon.data)

    def test_reassembles_into_the_source_ico(self):
        rebuilt = rf.write_ico([(entry, icon.data) for entry, icon in self.images()])
        with open(os.path.join(SOURCE_DIR, "resources", "morvane.ico"), "rb") as f:
            self.assertEqual(f.read(), rebuilt)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:])
