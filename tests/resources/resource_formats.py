"""Readers for the formats the resource tests look into: a PE executable's
resource directory, the version block, icon groups, .ico files and PNG files.
Standard library only; each reader raises FormatError on malformed input."""

import struct
import zlib
from typing import NamedTuple

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24


class FormatError(Exception):
    pass


def unpack(fmt, data, offset=0):
    try:
        return struct.unpack_from(fmt, data, offset)
    except struct.error as e:
        raise FormatError(f"truncated at {offset:#x}: {e}") from None


# --- PE resources ---------------------------------------------------------

class Resource(NamedTuple):
    type: object      # an int id, or a str name
    name: object
    language: int
    data: bytes


class PeImage(NamedTuple):
    image: bytes
    pe32_plus: bool
    directories: list     # (rva, size) of each data directory
    sections: list        # (name, virtual size, address, raw size, raw pointer)

    def file_offset(self, rva, size):
        for _, virtual_size, address, raw_size, raw_pointer in self.sections:
            if address <= rva and rva + size <= address + max(virtual_size, raw_size):
                if rva + size > address + raw_size:
                    raise FormatError(f"RVA {rva:#x}+{size} is past the section's file data")
                return rva - address + raw_pointer
        raise FormatError(f"RVA {rva:#x} is in no section")

    def c_string(self, rva):
        at = self.file_offset(rva, 1)
        end = self.image.find(b"\0", at)
        if end < 0:
            raise FormatError(f"a name at {rva:#x} without its end")
        return self.image[at:end].decode("ascii")


def read_pe(image):
    """The headers of a PE image (bytes): its data directories and sections."""
    if image[:2] != b"MZ":
        raise FormatError("no MZ header")
    (pe,) = unpack("<I", image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        raise FormatError("no PE signature")
    _, section_count, _, _, _, optional_size, _ = unpack("<HHIIIHH", image, pe + 4)
    optional = pe + 24
    (magic,) = unpack("<H", image, optional)
    if magic not in (0x10B, 0x20B):
        raise FormatError(f"optional header magic {magic:#x}")
    directories = optional + (96 if magic == 0x10B else 112)
    (directory_count,) = unpack("<I", image, directories - 4)
    return PeImage(image, magic == 0x20B,
                   [unpack("<II", image, directories + 8 * i) for i in range(directory_count)],
                   [unpack("<8sIIII", image, optional + optional_size + 40 * i) for i in range(section_count)])


def read_pe_imports(image):
    """The functions a PE image (bytes) imports by name, as (DLL in lower case,
    function) pairs, from its import directory and its delay-load one."""
    pe = read_pe(image)
    thunk_format, by_ordinal = ("<Q", 1 << 63) if pe.pe32_plus else ("<I", 1 << 31)
    thunk_size = struct.calcsize(thunk_format)
    imports = []

    def names(lookup_rva):
        at = pe.file_offset(lookup_rva, thunk_size)
        while True:
            (thunk,) = unpack(thunk_format, image, at)
            if thunk == 0:
                return
            if not thunk & by_ordinal:
                yield pe.c_string((thunk & 0x7FFFFFFF) + 2)  # past the hint
            at += thunk_size

    # Each directory: its entries' size, where the DLL's name and the lookup table are in one.
    for index, entry_size, name_at, lookup_at in ((1, 20, 12, 0), (13, 32, 4, 16)):
        if index >= len(pe.directories) or pe.directories[index][0] == 0:
            continue
        at = pe.file_offset(pe.directories[index][0], entry_size)
        while True:
            entry = image[at:at + entry_size]
            if len(entry) < entry_size:
                raise FormatError("an import directory without its end")
            if entry == bytes(entry_size):
                break
            (name_rva,) = unpack("<I", entry, name_at)
            (lookup_rva,) = unpack("<I", entry, lookup_at)
            if index == 1 and lookup_rva == 0:
                (lookup_rva,) = unpack("<I", entry, 16)  # no lookup table: the address table
            dll = pe.c_string(name_rva).lower()
            imports.extend((dll, name) for name in names(lookup_rva))
            at += entry_size
    return imports


def read_pe_resources(image):
    """Every resource of a PE image (bytes), in directory order."""
    pe = read_pe(image)
    if len(pe.directories) < 3:
        return []
    rsrc_rva, rsrc_size = pe.directories[2]
    if rsrc_rva == 0:
        return []
    file_offset = pe.file_offset
    base = file_offset(rsrc_rva, rsrc_size)

    def name_of(field):
        if field & 0x80000000:
            at = base + (field & 0x7FFFFFFF)
            (length,) = unpack("<H", image, at)
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return field

    def entries(offset, depth):
        if depth > 2:
            raise FormatError("resource directory deeper than type/name/language")
        _, _, _, _, named, ids = unpack("<IIHHHH", image, base + offset)
        for i in range(named + ids):
            name, target = unpack("<II", image, base + offset + 16 + 8 * i)
            yield name_of(name), target

    resources = []
    for type_, type_dir in entries(0, 0):
        if not type_dir & 0x80000000:
            raise FormatError("a type entry that is not a directory")
        for name, name_dir in entries(type_dir & 0x7FFFFFFF, 1):
            if not name_dir & 0x80000000:
                raise FormatError("a name entry that is not a directory")
            for language, leaf in entries(name_dir & 0x7FFFFFFF, 2):
                if leaf & 0x80000000 or isinstance(language, str):
                    raise FormatError("a language entry that is not data")
                rva, size, _, _ = unpack("<IIII", image, base + leaf)
                at = file_offset(rva, size)
                resources.append(Resource(type_, name, language, image[at:at + size]))
    return resources


# --- Version block --------------------------------------------------------

class VersionNode(NamedTuple):
    key: str
    value_type: int   # 1: text, 0: binary
    value: object     # str (terminating NULs removed) or bytes
    value_nuls: int   # how many NULs the text value ended with
    children: list


def _align4(offset):
    return (offset + 3) & ~3


def read_version_node(data, offset=0):
    """One node (VS_VERSIONINFO, StringFileInfo, a String, ...) and its children."""
    length, value_length, value_type = unpack("<HHH", data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        raise FormatError(f"version node at {offset:#x}: length {length}")
    at = offset + 6
    key_end = at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise FormatError(f"version node at {offset:#x}: unterminated key")
    key = data[at:key_end].decode("utf-16-le")
    at = _align4(key_end + 2)
    nuls = 0
    if value_type == 1:
        raw = data[at:at + 2 * value_length].decode("utf-16-le")
        value = raw.rstrip("\0")
        nuls = len(raw) - len(value)
        at += 2 * value_length
    elif value_type == 0:
        value = data[at:at + value_length]
        at += value_length
    else:
        raise FormatError(f"version node {key!r}: value type {value_type}")
    if at > end:
        raise FormatError(f"version node {key!r}: value past the node's end")
    children = []
    at = _align4(at)
    while at < end:
        child = read_version_node(data, at)
        children.append(child)
        at = _align4(at + unpack("<H", data, at)[0])
    return VersionNode(key, value_type, value, nuls, children)


FIXED_FILE_INFO_FIELDS = (
    "Signature", "StrucVersion", "FileVersionMS", "FileVersionLS", "ProductVersionMS",
    "ProductVersionLS", "FileFlagsMask", "FileFlags", "FileOS", "FileType", "FileSubtype",
    "FileDateMS", "FileDateLS")


def read_fixed_file_info(value):
    if len(value) != 52:
        raise FormatError(f"VS_FIXEDFILEINFO of {len(value)} bytes")
    return dict(zip(FIXED_FILE_INFO_FIELDS, unpack("<13I", value)))


# --- Icons ----------------------------------------------------------------

class IconEntry(NamedTuple):
    width: int        # 0 stands for 256
    height: int
    colours: int
    reserved: int
    planes: int
    bits: int
    size: int         # bytes of the image
    ref: int          # the RT_ICON id in a group; the file offset in an .ico


def read_icon_group(data):
    """GRPICONDIR: (type, entries)."""
    reserved, kind, count = unpack("<HHH", data)
    if reserved != 0 or len(data) != 6 + 14 * count:
        raise FormatError(f"icon group: reserved {reserved}, {count} entries in {len(data)} bytes")
    return kind, [IconEntry(*unpack("<BBBBHHIH", data, 6 + 14 * i)) for i in range(count)]


def read_ico(data):
    """An .ico file: (type, [(entry, image bytes)])."""
    reserved, kind, count = unpack("<HHH", data)
    if reserved != 0:
        raise FormatError("ico: reserved field set")
    images = []
    for i in range(count):
        entry = IconEntry(*unpack("<BBBBHHII", data, 6 + 16 * i))
        if entry.ref + entry.size > len(data):
            raise FormatError(f"ico: image {i} past the end of the file")
        images.append((entry, data[entry.ref:entry.ref + entry.size]))
    return kind, images


def write_ico(images):
    """An .ico file from (entry, image bytes): header, entries, images in order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for entry, image in images:
        out += struct.pack("<BBBBHHII", entry.width, entry.height, entry.colours, entry.reserved,
                           entry.planes, entry.bits, len(image), offset)
        offset += len(image)
    return out + b"".join(image for _, image in images)


class Dib(NamedTuple):
    width: int
    height: int       # of the image: half the header's, which counts the mask too
    bits: int
    compression: int
    pixels: list      # rows of (r, g, b, a), top row first
    mask: list        # rows of bools, True where the AND mask makes it transparent


def read_icon_dib(data):
    """A 32-bit icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask."""
    size, width, double_height, planes, bits, compression = unpack("<IiiHHI", data)
    if size != 40 or planes != 1:
        raise FormatError(f"bitmap header of {size} bytes, {planes} planes")
    height = double_height // 2
    if bits != 32 or compression != 0 or width <= 0 or double_height != 2 * height:
        return Dib(width, height, bits, compression, [], [])
    mask_stride = (width + 31) // 32 * 4
    expected = 40 + 4 * width * height + mask_stride * height
    if len(data) != expected:
        raise FormatError(f"{width}x{height} icon bitmap of {len(data)} bytes, not {expected}")
    colours = data[40:40 + 4 * width * height]
    pixels = [[(colours[i + 2], colours[i + 1], colours[i], colours[i + 3])
               for i in range(4 * width * y, 4 * width * (y + 1), 4)] for y in range(height)]
    pixels.reverse()
    mask_data = data[40 + 4 * width * height:]
    mask = [[bool(mask_data[mask_stride * y + x // 8] & (0x80 >> (x % 8))) for x in range(width)]
            for y in range(height)]
    mask.reverse()
    return Dib(width, height, bits, compression, pixels, mask)


# --- PNG ------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Png(NamedTuple):
    width: int
    height: int
    bit_depth: int
    colour_type: int
    pixels: list      # rows of (r, g, b, a) for 8-bit RGBA images, else empty


def read_png(data):
    """Checks the signature, every chunk's CRC and the chunk order, and decodes
    8-bit RGBA images (any filters, no interlace)."""
    if not data.startswith(PNG_SIGNATURE):
        raise FormatError("no PNG signature")
    at = len(PNG_SIGNATURE)
    chunks = []
    while at < len(data):
        length, kind = unpack(">I4s", data, at)
        body = data[at + 4:at + 8 + length]
        if len(body) != 4 + length or at + 12 + length > len(data):
            raise FormatError(f"PNG chunk {kind!r} truncated")
        (crc,) = unpack(">I", data, at + 8 + length)
        if zlib.crc32(body) != crc:
            raise FormatError(f"PNG chunk {kind!r}: bad CRC")
        chunks.append((kind, body[4:]))
        at += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or len(chunks[0][1]) != 13:
        raise FormatError("PNG does not start with IHDR")
    if chunks[-1][0] != b"IEND":
        raise FormatError("PNG does not end with IEND")
    width, height, depth, colour, compression, filter_method, interlace = unpack(">IIBBBBB", chunks[0][1])
    if compression != 0 or filter_method != 0:
        raise FormatError("PNG: unknown compression or filter method")
    idat = b"".join(body for kind, body in chunks if kind == b"IDAT")
    if not idat:
        raise FormatError("PNG without IDAT")
    try:
        raw = zlib.decompress(idat)
    except zlib.error as e:
        raise FormatError(f"PNG image data: {e}") from None
    if depth != 8 or colour != 6 or interlace != 0:
        return Png(width, height, depth, colour, [])
    stride = 4 * width
    if len(raw) != height * (1 + stride):
        raise FormatError(f"PNG image data of {len(raw)} bytes for {width}x{height}")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (1 + stride)]
        line = bytearray(raw[y * (1 + stride) + 1:(y + 1) * (1 + stride)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                continue
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
            else:
                raise FormatError(f"PNG row {y}: filter type {kind}")
        rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
        previous = line
    return Png(width, height, depth, colour, rows)
