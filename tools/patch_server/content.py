"""The folder a patch server serves, laid out as the data-generation mode writes it: one folder
per add-on with its settings file and "<path>.tar.gz" (per-platform archives for the client),
skins under "skins", components inside their composite, and "mandatory_add_ons.txt"."""

import os
import re
import shlex
import struct
import sys
import zlib
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Set

import codec

SETTINGS_LINE_CHARS = 255
SETTINGS_ID_CHARS = 79
# The blanks the settings reader skips around ids and values, and the only ones: any other
# character of a value (a NUL, a no-break space, a form feed) is the value's own.
SETTINGS_BLANKS = " \t"
# The original keeps folder names in a 32-byte buffer; a longer name could not match its archive.
MAX_FOLDER_NAME = 31
# Logos travel inside the add-on list, which must fit one frame.
MAX_LOGO_PIXELS = 256 * 256

APP_ARCHIVES = {
    codec.PLATFORM_WIN32: "app_win32.tar.gz",
    codec.PLATFORM_MAC: "app_mac.tar.gz",
    codec.PLATFORM_X11I86: "app_x11i86.tar.gz",
}
MANDATORY_FILE = "mandatory_add_ons.txt"
UTF8_MARK = b"\xef\xbb\xbf"


class ContentError(Exception):
    pass


def warn(text: str) -> None:
    print("patch_server: " + text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Settings files: an id line, then a value line; '#' lines and empty lines between entries

def decode_text_file(data: bytes, path: str = "", skip_utf8_mark: bool = False) -> str:
    """A content file's text, in the forms the system's own text files have: UTF-16 after a
    byte-order mark (either order), otherwise one byte a character, ISO 8859-1 (Latin-1). The
    launcher reads the text on the wire the same way, one byte a character: a character above
    U+00FF cannot reach it and is refused, naming the file and the line. With skip_utf8_mark,
    a UTF-8 mark at the start is passed over (as the settings reader does), not read as text."""
    marked = data.startswith(UTF8_MARK)
    if marked and skip_utf8_mark:
        data = data[len(UTF8_MARK):]
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        try:
            text = data[2:].decode("utf-16-le" if data[:2] == b"\xff\xfe" else "utf-16-be")
        except UnicodeDecodeError as e:
            raise ContentError("%s: not UTF-16 text after its byte-order mark (%s)" % (path, e.reason))
    else:
        text = data.decode("latin-1")
        _warn_if_utf8(data, path, marked)
        _warn_if_windows_1252(data, path)
    for number, line in enumerate(re.split(r"\r\n|[\r\n\x03]", text), 1):
        for ch in line:
            if ord(ch) > 0xFF:
                raise ContentError("%s line %d: %r (U+%04X) cannot be sent: the launcher reads one byte a "
                                   "character (ISO 8859-1)" % (path, number, ch, ord(ch)))
    return text


def _warn_if_utf8(data: bytes, path: str, marked: bool) -> None:
    """An 8-bit file whose bytes above 0x7F all form UTF-8 sequences was almost surely saved as
    UTF-8 (Latin-1 text seldom is valid UTF-8): served one byte a character, each such letter
    reaches players as two or three others. It is served as it stands; the operator is told
    where, and how to convert the file. `data` is the text as read (after a mark passed over);
    `marked` says the file on disk starts with a UTF-8 mark, which the command must drop.
    A character beyond U+00FF has no ISO 8859-1 form, and no command converts such a file:
    the operator is told which character, and where, instead."""
    if data.isascii():
        return
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return
    lines = re.split(r"\r\n|[\r\n\x03]", text)
    # The mark on disk, which the command drops, is no character of the text.
    mark = 1 if marked and text.startswith("\ufeff") else 0
    beyond = next(((n, ch) for n, line in enumerate(lines, 1)
                   for ch in (line[mark:] if n == 1 else line) if ord(ch) > 0xFF), None)
    if beyond is not None:
        number, ch = beyond
        warn("%s line %d: the text is UTF-8, and %r (U+%04X) has no place in ISO 8859-1, the one byte a "
             "character the launcher reads: the file cannot be served as ISO 8859-1 text. It is served as "
             "it stands, each character beyond ASCII reaching players as two or three others. Replace %r, "
             "and any other character beyond U+00FF, with text that ISO 8859-1 holds"
             % (path, number, ch, ord(ch), ch))
        return
    number = next(n for n, line in enumerate(lines, 1) if not line.isascii())
    name = shlex.quote(path)
    convert = "iconv -f UTF-8 -t LATIN1 %s > %s.latin1 && mv %s.latin1 %s" % (name, name, name, name)
    if marked:
        # iconv refuses the mark: there is no such character in ISO 8859-1.
        convert = "sed -i '1s/^\\xEF\\xBB\\xBF//' %s && %s" % (name, convert)
    warn("%s line %d: the text is UTF-8, but the launcher reads one byte a character (ISO 8859-1): "
         "served as it stands, each character beyond ASCII reaches players as two or three others. "
         "Convert the file: %s" % (path, number, convert))


# Bytes 0x80-0x9F are control characters in ISO 8859-1, which nobody types; a file holding them
# was almost surely saved by a Windows editor as "ANSI" (Windows-1252), where most are
# punctuation. Each: its Windows-1252 character, its name, and text that ISO 8859-1 holds in its
# place. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are none in Windows-1252 either.
WINDOWS_1252 = {
    0x80: ("\u20ac", "euro sign", "EUR"),
    0x82: ("\u201a", "low single quotation mark", ","),
    0x83: ("\u0192", "f with hook", "f"),
    0x84: ("\u201e", "low double quotation mark", '"'),
    0x85: ("\u2026", "ellipsis", "..."),
    0x86: ("\u2020", "dagger", "+"),
    0x87: ("\u2021", "double dagger", "+"),
    0x88: ("\u02c6", "circumflex accent", "^"),
    0x89: ("\u2030", "per mille sign", "0/00"),
    0x8A: ("\u0160", "S with caron", "S"),
    0x8B: ("\u2039", "single left-pointing angle quotation mark", "<"),
    0x8C: ("\u0152", "ligature OE", "OE"),
    0x8E: ("\u017d", "Z with caron", "Z"),
    0x91: ("\u2018", "left single quotation mark", "'"),
    0x92: ("\u2019", "right single quotation mark or apostrophe", "'"),
    0x93: ("\u201c", "left double quotation mark", '"'),
    0x94: ("\u201d", "right double quotation mark", '"'),
    0x95: ("\u2022", "bullet", "\u00b7"),
    0x96: ("\u2013", "en dash", "-"),
    0x97: ("\u2014", "em dash", "-"),
    0x98: ("\u02dc", "small tilde", "~"),
    0x99: ("\u2122", "trade mark sign", "(TM)"),
    0x9A: ("\u0161", "s with caron", "s"),
    0x9B: ("\u203a", "single right-pointing angle quotation mark", ">"),
    0x9C: ("\u0153", "ligature oe", "oe"),
    0x9E: ("\u017e", "z with caron", "z"),
    0x9F: ("\u0178", "Y with diaeresis", "Y"),
}


def _warn_if_windows_1252(data: bytes, path: str) -> None:
    """An 8-bit file with bytes from 0x80 to 0x9F that is not UTF-8 (whose sequences hold such
    bytes, and which _warn_if_utf8 names): read as ISO 8859-1, each is a control character, which
    players see as a box. It is served as it stands; the operator is told the first such byte,
    its line, what it most likely was and what to put in its place."""
    at = next((i for i, b in enumerate(data) if 0x80 <= b <= 0x9F), None)
    if at is None:
        return
    try:
        data.decode("utf-8")
        return
    except UnicodeDecodeError:
        pass
    byte = data[at]
    number = len(re.split(rb"\r\n|[\r\n\x03]", data[:at]))
    if byte in WINDOWS_1252:
        ch, name, instead = WINDOWS_1252[byte]
        meant = ("The file was most likely saved as Windows-1252 (a Windows editor's \"ANSI\"), where "
                 "0x%02X is %r (U+%04X, %s): replace it with %r" % (byte, ch, ord(ch), name, instead))
    else:
        meant = ("0x%02X is no character in Windows-1252 (a Windows editor's \"ANSI\") either: the file may "
                 "be in another encoding, or damaged. Replace it" % byte)
    warn("%s line %d: byte 0x%02X is a control character in ISO 8859-1, the one byte a character the "
         "launcher reads, and players see a box in its place. It is served as it stands. %s, and any "
         "other byte from 0x80 to 0x9F, with text that ISO 8859-1 holds" % (path, number, byte, meant))


def _lines(text: str) -> List[str]:
    """Lines ended by CR, LF or ETX; a last line without an end is dropped, as the reader does
    (it can never be an id)."""
    return re.split(r"\r\n|[\r\n\x03]", text)[:-1]


class Settings(dict):
    """A settings file's values by id, and in `line` the line number of each value, so that a
    message about a value can say where it stands. A value longer than the reader keeps is
    cut to it, its id in `cut`: what stood past its first 255 characters was never read."""

    def __init__(self):
        super().__init__()
        self.line: Dict[str, int] = {}
        self.cut: Set[str] = set()


def parse_settings(data: bytes, path: str = "") -> Settings:
    """First occurrence of each id wins, as an uncached read finds it. A UTF-8 byte-order mark
    that an editor put at the start is passed over, as the system's settings reader does."""
    out = Settings()
    lines = _lines(decode_text_file(data, path, skip_utf8_mark=True))
    i = 0
    while i < len(lines):
        line = lines[i][:SETTINGS_LINE_CHARS]
        i += 1
        if not line or line.startswith("#"):
            continue
        key = line.strip(SETTINGS_BLANKS)[:SETTINGS_ID_CHARS]
        if i >= len(lines):
            break
        value = lines[i].strip(SETTINGS_BLANKS)
        i += 1
        if key not in out:
            out[key] = value[:SETTINGS_LINE_CHARS]
            out.line[key] = i
            if len(value) > SETTINGS_LINE_CHARS:
                out.cut.add(key)
    return out


def read_settings(path: str) -> Optional[Settings]:
    try:
        with open(path, "rb") as f:
            return parse_settings(f.read(), path)
    except OSError:
        return None


def printable(text: str) -> str:
    """Text from outside fit for a line, to be shown in double quotes: printable ASCII as it
    stands, any other character, '\\' and '"' as \\xNN ("9\\xa0", "9\\x00"), as the launcher
    shows the bytes it read."""
    return "".join(c if " " <= c <= "~" and c not in '\\"' else "\\x%02x" % ord(c) for c in text)


def parse_number(text: Optional[str]) -> Optional[int]:
    """Decimal as "%ld" reads it: leading blanks, a sign, digits; None when nothing parses."""
    if text is None:
        return None
    m = re.match(r"\s*([+-]?\d+)", text)
    return int(m.group(1)) if m else None


# ---------------------------------------------------------------------------------------------
# PNG logos (8-bit grey, grey+alpha, RGB and RGBA, not interlaced)

def _paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path: str) -> codec.Image:
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ContentError("not a PNG file")
    pos = 8
    idat = bytearray()
    width = height = depth = colour = interlace = None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        elif kind == b"IEND":
            break
    channels = {0: 1, 4: 2, 2: 3, 6: 4}.get(colour)
    if width is None or depth != 8 or channels is None or interlace != 0:
        raise ContentError("only 8-bit grey, RGB and RGBA PNG files without interlacing are read")
    if width * height > MAX_LOGO_PIXELS:
        raise ContentError("logo of %dx%d is larger than %d pixels" % (width, height, MAX_LOGO_PIXELS))
    raw = zlib.decompress(bytes(idat))
    stride = width * channels
    if len(raw) < height * (stride + 1):
        raise ContentError("truncated PNG data")
    prev = bytearray(stride)
    argb = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = row[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + _paeth(a, b, c)) & 0xFF
            elif kind != 0:
                raise ContentError("PNG filter %d" % kind)
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            if channels == 1:
                r = g = bl = px[0]
                al = 255
            elif channels == 2:
                r = g = bl = px[0]
                al = px[1]
            elif channels == 3:
                r, g, bl = px
                al = 255
            else:
                r, g, bl, al = px
            argb.append((al << 24) | (r << 16) | (g << 8) | bl)
        prev = row
    return codec.Image(width, height, argb)


# ---------------------------------------------------------------------------------------------
# Archives

class Archive:
    """Bytes served for one add-on on one platform: a file (read in slices) or bytes in memory."""

    def __init__(self, size: int, crc: int, reader, name: str):
        self.size = size
        self.crc = crc
        self._reader = reader
        self.name = name

    @staticmethod
    def from_bytes(data: bytes, name: str = "<memory>") -> "Archive":
        data = bytes(data)
        return Archive(len(data), zlib.crc32(data) & codec.MASK32,
                       lambda offset, n: data[offset:offset + n], name)

    @staticmethod
    def from_file(path: str) -> "Archive":
        crc = 0
        size = 0
        with open(path, "rb") as f:
            while True:
                block = f.read(1 << 20)
                if not block:
                    break
                crc = zlib.crc32(block, crc)
                size += len(block)
        if size > codec.MASK32:
            raise ContentError("%s is larger than 4 GiB" % path)

        def read(offset: int, n: int) -> bytes:
            with open(path, "rb") as f:
                f.seek(offset)
                return f.read(n)

        return Archive(size, crc & codec.MASK32, read, path)

    def read(self, offset: int, n: int) -> bytes:
        data = self._reader(offset, n)
        if len(data) != min(n, max(self.size - offset, 0)):
            raise ContentError("%s changed while it was served" % self.name)
        return data


# ---------------------------------------------------------------------------------------------
# The add-on tree

@dataclass
class ServedAddOn:
    record: codec.AddOn  # children are not filled here: see `children`
    folder: str
    archives: Dict[int, str] = field(default_factory=dict)  # platform -> file name in folder
    children: List["ServedAddOn"] = field(default_factory=list)

    def tree(self) -> codec.AddOn:
        rec = self.record.copy()
        rec.children = [c.tree() for c in self.children]
        return rec

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def safe_name(name: str) -> bool:
    return (0 < len(name) <= MAX_FOLDER_NAME and name not in (".", "..")
            and "/" not in name and "\\" not in name and "\0" not in name)


def _archive_size(folder: str) -> int:
    sizes = [0]
    for entry in os.scandir(folder):
        if entry.name.endswith("tar.gz") and entry.is_file():
            sizes.append(entry.stat().st_size)
    return max(sizes)


def _sub_folders(folder: str) -> List[str]:
    try:
        return sorted(e.name for e in os.scandir(folder) if e.is_dir())
    except OSError:
        return []


# Versions travel as 16 bits without a sign, and a client takes 0 for no version at all: it
# fetches such an add-on at every start and never counts it installed.
SENDABLE_VERSIONS = range(1, 0x10000)


# A version as it may stand: blanks, a sign, digits, blanks. Blanks are the settings reader's
# own and digits ASCII: a NUL or a no-break space after the number is more than one.
_VERSION = re.compile(r"[ \t]*([+-]?[0-9]+)[ \t]*")
# The characters of a value too long to be shown whole that a line names it by.
SHOWN_START = 32


def _sendable_version(settings: Settings, key: str, settings_path: str, name: str) -> Optional[int]:
    """The number `key` gives, when it can be sent as it stands. Otherwise the file, the line and
    the value are named at start, and None: the add-on is left out of the list, never offered
    under another number. A value with more than blanks after its number ("1.10", "7x", "9" and a
    no-break space) is not one: read as "%ld" reads it, "1.10" after 9 would go out as 1 and
    update nobody. Nor is a value longer than the reader keeps, whatever its end holds."""
    text = settings[key]
    shown = '"%s"' % printable(text)
    number = parse_number(text)
    match = _VERSION.match(text)
    if key in settings.cut:
        shown = '"%s"...' % printable(text[:SHOWN_START])
        why = "it is longer than %d bytes" % SETTINGS_LINE_CHARS
    elif match is None:
        why = "it is no number"
    elif match.end() != len(text):
        why = "it holds more than a number, and would reach clients as %d" % ((number or 0) & 0xFFFF)
    else:
        version = int(match.group(1))
        if version in SENDABLE_VERSIONS:
            return version
        if version == 0:
            why = "a client reads 0 as no version"
        else:
            why = "it does not fit the 16 bits a version travels in, and would reach clients as %d" % (version & 0xFFFF)
    warn("%s line %d: %s %s cannot be sent: %s (versions are sent as 1 to 65535). The add-on %r is left out "
         "of the list" % (settings_path, settings.line[key], key, shown, why, name))
    return None


def load_add_on(folder: str, kind: int) -> Optional[ServedAddOn]:
    """One record from an add-on folder, or None when its settings file or version is missing, or
    a version cannot be sent."""
    name = os.path.basename(folder.rstrip("/"))
    if not safe_name(name):
        warn("skipping add-on folder %r: not a plain name of at most %d characters"
             % (name, MAX_FOLDER_NAME))
        return None
    settings_name = "skin.cfg" if kind == codec.TYPE_SKIN else "defaults.cfg"
    settings = read_settings(os.path.join(folder, settings_name))
    if settings is None:
        return None
    settings_path = os.path.join(folder, settings_name)
    rec = codec.AddOn(type=kind, enabled=1, path=name)
    if kind == codec.TYPE_SKIN:
        if "internal_version" not in settings:
            warn("%s: no internal_version: the skin would be offered as version 0, which a client reads as "
                 "no version (versions are sent as 1 to 65535). The add-on %r is left out of the list"
                 % (settings_path, name))
            return None
        version = _sendable_version(settings, "internal_version", settings_path, name)
        rec.title = settings.get("name", "")
        rec.lines = [settings.get("description", "")]
    else:
        if "version" not in settings:
            warn("skipping %s: no version in %s" % (folder, settings_name))
            return None
        version = _sendable_version(settings, "version", settings_path, name)
        rec.title = settings.get("title", name)
    if version is None:
        return None
    rec.version = version
    minimum = version
    if "minimum_version" in settings:
        minimum = _sendable_version(settings, "minimum_version", settings_path, name)
        if minimum is None:
            return None
        if minimum > version:
            # A client holds below its minimum every copy it can install: it would fetch the
            # add-on again at every start.
            key = "internal_version" if kind == codec.TYPE_SKIN else "version"
            warn("%s line %d: minimum_version %d cannot be sent: it is above %s %d (line %d), so every "
                 "installed copy would be below its minimum and fetched again at every start (minimum_version "
                 "may be at most the version). The add-on %r is left out of the list"
                 % (settings_path, settings.line["minimum_version"], minimum, key, version, settings.line[key],
                    name))
            return None
    rec.min_version = minimum
    if kind != codec.TYPE_SKIN:
        if "description_file" in settings:
            rec.lines = _description_file(folder, settings["description_file"])
        elif "description" in settings:
            rec.lines = [settings["description"]]
    if not rec.lines:
        rec.lines = ["Build %d" % rec.version]
    rec.path = rec.path[:codec.PATH_CHARS]
    rec.title = rec.title[:codec.TITLE_CHARS]
    logo = os.path.join(folder, "add_on.png")
    if os.path.isfile(logo):
        try:
            rec.logo = read_png(logo)
        except (OSError, ContentError, zlib.error) as e:
            warn("%s: logo left out: %s" % (logo, e))
    rec.size = _archive_size(folder)
    if kind == codec.TYPE_APPLICATION:
        archives = dict(APP_ARCHIVES)
    else:
        archives = {codec.PLATFORM_ANY: name + ".tar.gz"}
    return ServedAddOn(rec, folder, archives)


def _description_file(folder: str, name: str) -> List[str]:
    # The name comes from the settings file; it may only name a file inside the add-on's folder.
    if not (0 < len(name) < 256 and name not in (".", "..") and "/" not in name and "\0" not in name):
        warn("%s: description_file %r is not a plain file name" % (folder, name))
        return []
    try:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
    except OSError:
        warn("%s: description file %r cannot be read" % (folder, name))
        return []
    lines = decode_text_file(data, os.path.join(folder, name)).splitlines()
    return [line[:codec.LINE_CHARS] for line in lines[:codec.MAX_LINES]]


class Content:
    """The served add-ons in list order (client, skins, then the others with their components),
    the mandatory paths, and the archives by path."""

    def __init__(self, root: Optional[str] = None):
        self.root = root
        self.top: List[ServedAddOn] = []
        self.mandatory: List[str] = []
        self.extra_archives: Dict[str, Archive] = {}
        self._archives: Dict[tuple, Archive] = {}
        if root is not None:
            self._load(root)

    def _load(self, root: str) -> None:
        if not os.path.isdir(root):
            raise ContentError("content folder %s does not exist" % root)
        app_folder = os.path.join(root, "app")
        if os.path.isdir(app_folder):
            app = load_add_on(app_folder, codec.TYPE_APPLICATION)
            if app is not None:
                app.record.path = "app"
                self.top.append(app)
        if not self.top:
            warn("%s: no client add-on (app/defaults.cfg)" % root)
        for name in _sub_folders(os.path.join(root, "skins")):
            if name == "app":
                continue
            skin = load_add_on(os.path.join(root, "skins", name), codec.TYPE_SKIN)
            if skin is not None:
                self.top.append(skin)
        self._load_misc(root, None)
        self._check_unique()
        self.mandatory = self._read_mandatory(os.path.join(root, MANDATORY_FILE))

    def _load_misc(self, folder: str, parent: Optional[ServedAddOn]) -> None:
        for name in _sub_folders(folder):
            if name in ("app", "skins"):
                continue
            add_on = load_add_on(os.path.join(folder, name), codec.TYPE_MISCELLANEOUS)
            if add_on is None:
                continue
            (parent.children if parent else self.top).append(add_on)
            self._load_misc(os.path.join(folder, name), add_on)

    def _check_unique(self) -> None:
        seen = set()
        for top in self.top:
            for node in top.walk():
                if node.record.path in seen:
                    warn("add-on path %r appears twice; requests reach the first"
                         % node.record.path)
                seen.add(node.record.path)

    def _read_mandatory(self, path: str) -> List[str]:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return []
        lines = decode_text_file(data, path).splitlines()
        out = []
        for line in lines:
            name = line.strip()[:127]
            if name and name not in out:
                out.append(name)
        return out

    def find(self, path: str) -> Optional[ServedAddOn]:
        for top in self.top:
            for node in top.walk():
                if node.record.path == path:
                    return node
        return None

    def records(self) -> List[codec.AddOn]:
        tops = [top.tree() for top in self.top]
        # A path served from other bytes is listed with their size, as the launcher holds a
        # download to the size its list gave.
        def resize(rec: codec.AddOn) -> None:
            if rec.path in self.extra_archives:
                rec.size = self.extra_archives[rec.path].size
            for child in rec.children:
                resize(child)
        for top in tops:
            resize(top)
        return tops

    def set_archive(self, path: str, data: bytes) -> None:
        self.extra_archives[path] = Archive.from_bytes(data, path)

    def archive(self, path: str, platform: int) -> Optional[Archive]:
        """The archive for a requested path: looked up among the known add-ons only, so a
        request can never name a file of its own."""
        if path in self.extra_archives:
            return self.extra_archives[path]
        node = self.find(path)
        if node is None:
            return None
        name = node.archives.get(platform, node.archives.get(codec.PLATFORM_ANY))
        if name is None:
            return None
        key = (node.folder, name)
        if key not in self._archives:
            file_path = os.path.join(node.folder, name)
            if not os.path.isfile(file_path):
                return None
            self._archives[key] = Archive.from_file(file_path)
        return self._archives[key]


# ---------------------------------------------------------------------------------------------
# What a client must install

def _needs(served: codec.AddOn, installed: Optional[codec.AddOn]) -> bool:
    return (installed is None or installed.version == 0 or installed.invalid != 0
            or installed.version < served.min_version)


def _child_of(installed: Optional[codec.AddOn], path: str) -> Optional[codec.AddOn]:
    if installed is None:
        return None
    for child in installed.children:
        if child.path == path:
            return child
    return None


def _mark(served: codec.AddOn, installed: Optional[codec.AddOn], wanted: bool,
          mandatory: List[str]) -> bool:
    """Sets the invalid flags of a component tree: a leaf is invalid when it is wanted (it or an
    ancestor is mandatory) or installed, and the client lacks it or holds a build below its
    minimum; an inner node when any leaf below it is."""
    wanted = wanted or served.path in mandatory
    if not served.children:
        served.invalid = 1 if (wanted or installed is not None) and _needs(served, installed) else 0
        return bool(served.invalid)
    flags = [_mark(child, _child_of(installed, child.path), wanted, mandatory)
             for child in served.children]
    served.invalid = 1 if any(flags) else 0
    return bool(served.invalid)


def required_list(content: Content, installed: List[codec.AddOn]) -> List[codec.AddOn]:
    """The validation answer: the add-ons that are mandatory (or hold a mandatory component) or
    installed, each only when something of it must be downloaded: a record the client lacks,
    holds at version 0 or flagged invalid, or holds below its minimum version. The launcher downloads every
    childless record it is sent, so an up-to-date one is left out; a composite is sent with its
    own flag clear (a set flag would make the launcher fetch every component) and its needed
    components flagged."""
    by_path = {}
    for rec in installed:
        by_path.setdefault(rec.path, rec)
    out = []
    for top in content.records():
        have = by_path.get(top.path)
        if have is not None and have.type != top.type:
            have = None
        # An installed composite wants all its components, those added since included.
        wanted = top.path in content.mandatory or have is not None
        if not top.children:
            if (wanted or have is not None) and _needs(top, have):
                top.invalid = 1
                out.append(top)
            continue
        needed = any([_mark(child, _child_of(have, child.path), wanted, content.mandatory)
                      for child in top.children])
        top.invalid = 0
        if needed or (have is not None and have.version < top.min_version):
            out.append(top)
    return out
