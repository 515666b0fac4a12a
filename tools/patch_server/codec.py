"""Wire format of the patch protocol, written from the protocol text: frames, the 17-byte
message header, trailers with the sampled CRC-32, XXTEA body encryption, the key-agreement
arithmetic, add-on records and the auto-patch message bodies. Standard library only."""

import struct
import zlib
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

FRAME_HEADER_SIZE = 5
FRAME_MIN = 18
FRAME_MAX = 0x9FFFFF
HEADER_SIZE = 17
AUTOPATCH_VERSION = 1620
# A data version at or below this means the sender wrote no version word.
NO_VERSION_WORD_MAX = 1199

MSG_LIST_REQUEST = 1000
MSG_LIST = 1100
MSG_VALIDATION_REQUEST = 1200
MSG_VALIDATION_RESPONSE = 1300
MSG_DOWNLOAD_REQUEST = 1400
MSG_FILE_PART = 1500
MSG_SERVER_ERROR = 1600  # no meaning of its own: the launcher takes any unknown id as a server error
MSG_STREAM_START = 1800
MSG_STREAM_ACCEPT = 1900
MSG_PING = 30000
MSG_PONG = 30010
MSG_HANDSHAKE_REQUEST = 30100
MSG_HANDSHAKE_RESPONSE = 30110
SYSTEM_IDS = (MSG_PING, MSG_PONG, MSG_HANDSHAKE_REQUEST, MSG_HANDSHAKE_RESPONSE)

TYPE_APPLICATION = 0
TYPE_MISCELLANEOUS = 1
TYPE_SKIN = 2

# Limits a reader applies before it believes a count.
MAX_RECORDS = 1000
MAX_CHILDREN = 1000
MAX_LINES = 256
# Deeper trees than the launcher's walk can follow are refused rather than recursed into.
MAX_RECORD_DEPTH = 16
PATH_CHARS = 127
TITLE_CHARS = 63
LINE_CHARS = 767

PLATFORM_ANY = 0
PLATFORM_WIN32 = 1
PLATFORM_MAC = 3
PLATFORM_X11I86 = 4

MASK32 = 0xFFFFFFFF


class ProtocolError(Exception):
    """Bytes that do not follow the protocol (short, out of range, or inconsistent)."""


def _order_char(order: int) -> str:
    if order == 0:
        return "<"
    if order == 1:
        return ">"
    raise ProtocolError("byte order byte %d is neither 0 nor 1" % order)


def to_i32(value: int) -> int:
    value &= MASK32
    return value - 0x100000000 if value & 0x80000000 else value


class Reader:
    """Typed reads in one byte order; every read is checked against what is left."""

    def __init__(self, data: bytes, order: int, pos: int = 0):
        self.data = bytes(data)
        self.order = order
        self._fmt = _order_char(order)
        self.pos = pos

    @property
    def remaining(self) -> int:
        return len(self.data) - self.pos

    def bytes(self, n: int) -> bytes:
        if n < 0 or n > self.remaining:
            raise ProtocolError("%d bytes wanted at %d, %d left" % (n, self.pos, self.remaining))
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def _unpack(self, code: str, size: int):
        return struct.unpack(self._fmt + code, self.bytes(size))[0]

    def u8(self) -> int:
        return self.bytes(1)[0]

    def u16(self) -> int:
        return self._unpack("H", 2)

    def i16(self) -> int:
        return self._unpack("h", 2)

    def u32(self) -> int:
        return self._unpack("I", 4)

    def i32(self) -> int:
        return self._unpack("i", 4)

    def f64(self) -> float:
        return self._unpack("d", 8)

    def text(self) -> bytes:
        return self.bytes(self.u32())


class Writer:
    """Typed writes in one byte order."""

    def __init__(self, order: int):
        self.order = order
        self._fmt = _order_char(order)
        self.buf = bytearray()

    def raw(self, data: bytes) -> "Writer":
        self.buf += data
        return self

    def _pack(self, code: str, value) -> "Writer":
        self.buf += struct.pack(self._fmt + code, value)
        return self

    def u8(self, v: int) -> "Writer":
        return self._pack("B", v)

    def u16(self, v: int) -> "Writer":
        return self._pack("H", v)

    def i16(self, v: int) -> "Writer":
        return self._pack("h", v)

    def u32(self, v: int) -> "Writer":
        return self._pack("I", v)

    def i32(self, v: int) -> "Writer":
        return self._pack("i", v)

    def f64(self, v: float) -> "Writer":
        return self._pack("d", v)

    def text(self, v) -> "Writer":
        data = encode_text(v)
        self.u32(len(data))
        self.buf += data
        return self

    def getvalue(self) -> bytes:
        return bytes(self.buf)


def encode_text(v) -> bytes:
    # File names on Linux are bytes; surrogateescape lets odd names pass through unchanged.
    return v if isinstance(v, (bytes, bytearray)) else str(v).encode("utf-8", "surrogateescape")


def decode_text(b: bytes) -> str:
    return bytes(b).decode("utf-8", "surrogateescape")


# An add-on's title and description lines are shown by the launcher, which reads the bytes as
# its 8-bit text: one byte a character, ISO 8859-1. They travel in that form, not as UTF-8
# (paths, which name folders and archives, pass through as they are).
def encode_shown_text(v: str) -> bytes:
    try:
        return str(v).encode("latin-1")
    except UnicodeEncodeError as e:
        raise ValueError("%r cannot be sent: the launcher reads one byte a character (ISO 8859-1)"
                         % v[e.start:e.end])


def decode_shown_text(b: bytes) -> str:
    return bytes(b).decode("latin-1")


# ---------------------------------------------------------------------------------------------
# Frames

def encode_frame(message: bytes, frame_order: int = 1) -> bytes:
    """[u8 F][u32 length][message]; F=1 means a big-endian length, any other value little-endian."""
    fmt = ">I" if frame_order == 1 else "<I"
    return bytes([frame_order & 0xFF]) + struct.pack(fmt, len(message)) + message


def frame_length(header: bytes) -> int:
    if len(header) != FRAME_HEADER_SIZE:
        raise ProtocolError("frame header must be 5 bytes")
    fmt = ">I" if header[0] == 1 else "<I"
    return struct.unpack(fmt, header[1:5])[0]


def frame_length_ok(length: int) -> bool:
    return FRAME_MIN <= length <= FRAME_MAX


# ---------------------------------------------------------------------------------------------
# Message header, sampled CRC and trailer

def sample_crc(message: bytes) -> int:
    """CRC-32 (zlib, from 0) of the 10 bytes at 17, 22, ..., 62; a byte past the end counts as 0.
    A message of 17 bytes or fewer has CRC 0."""
    n = len(message)
    if n <= HEADER_SIZE:
        return 0
    sample = bytes(message[HEADER_SIZE + 5 * k] if HEADER_SIZE + 5 * k < n else 0 for k in range(10))
    return zlib.crc32(sample) & MASK32


def make_header(order: int, tokens: bytes = bytes(16)) -> bytes:
    if len(tokens) != 16:
        raise ValueError("header tokens are 16 raw bytes")
    return bytes([order]) + bytes(tokens)


def append_trailer(message: bytes, order: int, version: int, encrypted: int = 0) -> bytes:
    """Version 1: [1][u32 CRC]; version 2: [encrypted][2][u32 CRC]; the CRC in the body's order."""
    crc = sample_crc(message)
    fmt = _order_char(order) + "I"
    if version >= 2:
        return message + bytes([encrypted & 0xFF, 2]) + struct.pack(fmt, crc)
    return message + b"\x01" + struct.pack(fmt, crc)


# Results of remove_trailer, as the receiving side reports them.
TRAILER_OK = 0
TRAILER_BAD_FLAG = 1
TRAILER_TOO_SHORT = 2
TRAILER_BAD_VERSION = 3
TRAILER_BAD_CRC = 4


@dataclass
class Trailer:
    status: int
    version: int  # 0 when unknown, 1 or 2
    encrypted: int
    message: bytes  # the message without the trailer (unchanged when it stays in place)


def remove_trailer(message: bytes) -> Trailer:
    n = len(message)
    if n < HEADER_SIZE + 5:
        return Trailer(TRAILER_TOO_SHORT, 0, 0, message)
    order = message[0]
    version = message[n - 5]
    if version == 0:
        return Trailer(TRAILER_BAD_VERSION, 0, 0, message[:n - 5])
    stored = struct.unpack((">I" if order == 1 else "<I"), message[n - 4:])[0]
    if version > 1:
        body_end = n - 6
        if sample_crc(message[:body_end]) != stored:
            return Trailer(TRAILER_BAD_CRC, 2, 0, message[:body_end])
        flag = message[n - 6]
        if flag > 1:
            return Trailer(TRAILER_BAD_FLAG, 2, flag, message)
        return Trailer(TRAILER_OK, 2, flag, message[:body_end])
    body_end = n - 5
    status = TRAILER_OK if sample_crc(message[:body_end]) == stored else TRAILER_BAD_CRC
    return Trailer(status, 1, 0, message[:body_end])


def is_encrypted_on_wire(message: bytes) -> bool:
    n = len(message)
    return n >= HEADER_SIZE + 6 and message[n - 5] >= 2 and message[n - 6] == 1


def system_message_id(message: bytes) -> Optional[int]:
    """The id of a ping, pong or handshake message, read from the raw body before the trailer.
    A body whose trailer says it is encrypted is never a system message: its first two bytes are
    ciphertext, and system messages always travel in clear."""
    if len(message) < HEADER_SIZE + 2 or message[0] not in (0, 1):
        return None
    if is_encrypted_on_wire(message):
        return None
    msg_id = struct.unpack((">H" if message[0] == 1 else "<H"), message[HEADER_SIZE:HEADER_SIZE + 2])[0]
    return msg_id if msg_id in SYSTEM_IDS else None


# ---------------------------------------------------------------------------------------------
# XXTEA (Corrected Block TEA), words little-endian

XXTEA_DELTA = 0x9E3779B9


def _mx(y, z, s, key, p, e):
    return ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((s ^ y) + (key[(p & 3) ^ e] ^ z))) & MASK32


def xxtea_encode(words: List[int], key: List[int]) -> List[int]:
    n = len(words)
    if n < 2:
        raise ValueError("XXTEA needs at least two words")
    v = [w & MASK32 for w in words]
    k = [w & MASK32 for w in key]
    rounds = 6 + 52 // n
    s = 0
    z = v[n - 1]
    while rounds:
        s = (s + XXTEA_DELTA) & MASK32
        e = (s >> 2) & 3
        for p in range(n - 1):
            y = v[p + 1]
            v[p] = (v[p] + _mx(y, z, s, k, p, e)) & MASK32
            z = v[p]
        y = v[0]
        v[n - 1] = (v[n - 1] + _mx(y, z, s, k, n - 1, e)) & MASK32
        z = v[n - 1]
        rounds -= 1
    return v


def xxtea_decode(words: List[int], key: List[int]) -> List[int]:
    n = len(words)
    if n < 2:
        raise ValueError("XXTEA needs at least two words")
    v = [w & MASK32 for w in words]
    k = [w & MASK32 for w in key]
    rounds = 6 + 52 // n
    s = (rounds * XXTEA_DELTA) & MASK32
    y = v[0]
    while rounds:
        e = (s >> 2) & 3
        for p in range(n - 1, 0, -1):
            z = v[p - 1]
            v[p] = (v[p] - _mx(y, z, s, k, p, e)) & MASK32
            y = v[p]
        z = v[n - 1]
        v[0] = (v[0] - _mx(y, z, s, k, 0, e)) & MASK32
        y = v[0]
        s = (s - XXTEA_DELTA) & MASK32
        rounds -= 1
    return v


def encrypt_body(body: bytes, key: List[int], filler: bytes = b"") -> bytes:
    """The encrypted form of a body of b bytes: XXTEA of body + p filler bytes (c = b + p, a
    multiple of 64), then the byte p, then c + 5 filler bytes: 2c + 6 bytes in all. `filler`
    supplies the p filler bytes inside the cipher block (zeros past its end)."""
    b = len(body)
    if b < 1:
        raise ValueError("an encrypted body needs at least one byte")
    p = (64 - b % 64) % 64
    c = b + p
    block = bytes(body) + (bytes(filler[:p]) + bytes(p))[:p]
    words = list(struct.unpack("<%dI" % (c // 4), block))
    cipher = struct.pack("<%dI" % (c // 4), *xxtea_encode(words, key))
    return cipher + bytes([p]) + bytes(c + 5)


def decrypt_body(data: bytes, key: List[int]) -> bytes:
    """Decrypts the first m/8 words of an m-byte body and reads the filler count at byte 4*(m/8)."""
    m = len(data)
    nwords = m // 8
    if nwords < 2:
        raise ProtocolError("encrypted body of %d bytes is too short" % m)
    plain = xxtea_decode(list(struct.unpack("<%dI" % nwords, data[:4 * nwords])), key)
    q = 4 * nwords
    p = data[q]
    if q - p < 1:
        raise ProtocolError("encrypted body of %d bytes names %d filler bytes" % (m, p))
    return struct.pack("<%dI" % nwords, *plain)[:q - p]


# ---------------------------------------------------------------------------------------------
# Key agreement: 32-bit wrapping arithmetic, both peers must compute exactly this

# Every prime is at most 46340, so that r * g never leaves 31 bits and the wrapping product
# equals the true one: both sides then derive the same key.
DH_PRIME_LIMIT = 46340
DH_PRIMES = [46337, 46327, 46309, 46307, 46301, 46279, 46273, 46261, 46237, 46229]
# Row j, column i: a base for prime i.
DH_BASES = [
    [3, 5, 2, 2, 6, 3, 5, 2, 2, 6],
    [5, 7, 6, 5, 7, 7, 7, 6, 3, 7],
    [7, 11, 7, 7, 11, 11, 11, 7, 7, 11],
    [11, 13, 11, 11, 13, 13, 13, 11, 11, 13],
]


def dh_power(g: int, exponent: int, prime: int) -> int:
    """r = 1, then `exponent` times r = (int32)((uint32)r * (uint32)g) % prime, the remainder
    truncated toward zero (it takes the sign of the product)."""
    if prime <= 0:
        raise ValueError("the prime must be positive")
    r = 1
    g32 = g & MASK32
    for _ in range(max(exponent, 0)):
        product = to_i32((r & MASK32) * g32)
        rem = abs(product) % prime
        r = rem if product >= 0 else -rem
    return r


def dh_public_key(private: List[int], prime: int, base: int) -> List[int]:
    return [dh_power(base, x, prime) for x in private]


def dh_shared_key(private: List[int], peer_public: List[int], prime: int) -> List[int]:
    return [dh_power(to_i32(pub), x, prime) for x, pub in zip(private, peer_public)]


# ---------------------------------------------------------------------------------------------
# Images (logos): u8 1, i16 width, i16 height, then width*height u32 ARGB

@dataclass
class Image:
    width: int = 0
    height: int = 0
    argb: List[int] = field(default_factory=list)

    def is_empty(self) -> bool:
        return self.width < 1 or self.height < 1


def write_image(w: Writer, image: Optional[Image]) -> None:
    if image is None or image.is_empty():
        w.u8(1).i16(0).i16(0)
        return
    w.u8(1).i16(image.width).i16(image.height)
    fmt = w._fmt + "%dI" % (image.width * image.height)
    w.raw(struct.pack(fmt, *image.argb))


def read_image(r: Reader) -> Optional[Image]:
    r.u8()  # not checked by the launcher either
    width = r.i16()
    height = r.i16()
    if width == 0 or height <= 0:
        return None
    if width < 0:
        raise ProtocolError("image width %d" % width)
    count = width * height
    if count * 4 > r.remaining:
        raise ProtocolError("image of %dx%d is longer than the message" % (width, height))
    data = r.bytes(count * 4)
    return Image(width, height, list(struct.unpack(r._fmt + "%dI" % count, data)))


# ---------------------------------------------------------------------------------------------
# Add-on records

@dataclass
class AddOn:
    type: int = TYPE_APPLICATION
    version: int = 0
    min_version: int = 0
    enabled: int = 1
    path: str = ""
    title: str = ""
    lines: List[str] = field(default_factory=list)
    logo: Optional[Image] = None
    size: int = 0
    children: List["AddOn"] = field(default_factory=list)
    invalid: int = 0

    def find(self, path: str) -> Optional["AddOn"]:
        if self.path == path:
            return self
        for child in self.children:
            found = child.find(path)
            if found is not None:
                return found
        return None

    def copy(self) -> "AddOn":
        return AddOn(self.type, self.version, self.min_version, self.enabled, self.path, self.title,
                     list(self.lines), self.logo, self.size, [c.copy() for c in self.children],
                     self.invalid)

    def to_dict(self) -> dict:
        out = {"type": self.type, "version": self.version, "min_version": self.min_version,
               "enabled": self.enabled, "path": self.path, "title": self.title,
               "lines": list(self.lines), "size": self.size, "invalid": self.invalid,
               "logo": [self.logo.width, self.logo.height] if self.logo and not self.logo.is_empty()
               else [0, 0],
               "children": [c.to_dict() for c in self.children]}
        return out


def write_add_on(w: Writer, rec: AddOn, version: int) -> None:
    # A version that does not fit its 16 bits is refused, never cut: 65536 would reach the
    # launcher as 0, no version at all.
    for number in (rec.version, rec.min_version):
        if not 0 <= number <= 0xFFFF:
            raise ValueError("%s: version %d does not fit 16 bits" % (rec.path, number))
    w.u16(rec.type & 0xFFFF).u16(rec.version).u16(rec.min_version)
    w.u8(rec.enabled & 0xFF).text(rec.path).text(encode_shown_text(rec.title))
    if version > 1199:
        w.u16(len(rec.lines))
        for line in rec.lines:
            w.text(encode_shown_text(line))
    else:
        w.text(encode_shown_text(rec.lines[0] if rec.lines else ""))
    write_image(w, rec.logo)
    if version > 1299:
        w.u32(rec.size & MASK32)
    if version > 1599:
        w.u32(len(rec.children))
        for child in rec.children:
            write_add_on(w, child, version)
    if version > 1619:
        w.u8(rec.invalid & 0xFF)


def read_add_on(r: Reader, version: int, depth: int = 0) -> AddOn:
    if depth >= MAX_RECORD_DEPTH:
        raise ProtocolError("add-on tree deeper than %d levels" % MAX_RECORD_DEPTH)
    rec = AddOn()
    rec.type = r.u16()
    if rec.type not in (TYPE_APPLICATION, TYPE_MISCELLANEOUS, TYPE_SKIN):
        raise ProtocolError("add-on type %d" % rec.type)
    rec.version = r.u16()
    rec.min_version = r.u16()
    rec.enabled = r.u8()
    rec.path = decode_text(r.text())
    rec.title = decode_shown_text(r.text())
    if version > 1199:
        count = r.u16()
        if count > MAX_LINES:
            raise ProtocolError("%d description lines" % count)
        rec.lines = [decode_shown_text(r.text()) for _ in range(count)]
    else:
        rec.lines = [decode_shown_text(r.text())]
    rec.logo = read_image(r)
    if version > 1299:
        rec.size = r.u32()
    if version > 1599:
        count = r.i32()
        if count > MAX_CHILDREN:
            raise ProtocolError("%d children" % count)
        rec.children = [read_add_on(r, version, depth + 1) for _ in range(max(count, 0))]
    if version > 1619:
        rec.invalid = r.u8()
    else:
        rec.invalid = 0 if (rec.version != 0 and rec.min_version <= rec.version) else 1
    return rec


def read_add_on_list(r: Reader, version: int) -> List[AddOn]:
    count = r.i32()
    if count > MAX_RECORDS:
        raise ProtocolError("%d records" % count)
    return [read_add_on(r, version) for _ in range(max(count, 0))]


# ---------------------------------------------------------------------------------------------
# Auto-patch bodies: u16 id, u16 data version (absent when it would be 1199 or less), fields

def autopatch_body(msg_id: int, version: int, order: int, fields: bytes) -> bytes:
    w = Writer(order).u16(msg_id)
    if version > NO_VERSION_WORD_MAX:
        w.u16(version)
    elif len(fields) >= 2:
        # The receiver reads these two bytes as the version first; above 1199 it would take them
        # for a version word and skip them.
        first = struct.unpack(w._fmt + "H", fields[:2])[0]
        if first > NO_VERSION_WORD_MAX:
            raise ValueError("a body without version word whose first field reads as %d would be "
                             "misread" % first)
    return w.raw(fields).getvalue()


def parse_autopatch(body: bytes, order: int) -> Tuple[int, int, Reader]:
    """Reads the id and the version; a version of 1199 or less means there was no version word
    and the fields start right after the id. A version that cannot be read counts as 1000."""
    r = Reader(body, order)
    msg_id = r.u16()
    try:
        version = r.u16()
    except ProtocolError:
        version = 1000
    if version <= NO_VERSION_WORD_MAX:
        r.pos = 2
    return msg_id, version, r


def record_version(version: int) -> int:
    return version if version > NO_VERSION_WORD_MAX else 1000


def list_fields(records: List[AddOn], version: int, order: int, count: Optional[int] = None) -> bytes:
    w = Writer(order)
    w.i32(len(records) if count is None else count)
    for rec in records:
        write_add_on(w, rec, record_version(version))
    return w.getvalue()


def download_fields(path, offset: int, platform: int, order: int) -> bytes:
    return Writer(order).text(path).u32(offset & MASK32).u8(platform & 0xFF).getvalue()


def file_part_fields(remaining: int, data: bytes, more: int, part_crc: int, archive_crc: int,
                     order: int) -> Tuple[bytes, int]:
    """The fields of a 1500 and where the chunk's bytes start within them."""
    w = Writer(order).u32(remaining).u32(len(data))
    data_start = len(w.buf)
    w.raw(data).u8(more)
    if more == 0:
        w.u32(part_crc & MASK32)
        if remaining == 0:
            w.u32(archive_crc & MASK32)
    return w.getvalue(), data_start


def file_part_frame(msg_id: int, version: int, remaining: int, data, more: int, part_crc: int,
                    archive_crc: int, order: int, tokens: bytes, trailer: int,
                    frame_order: int) -> Tuple[bytes, int]:
    """The whole frame of a plain (unencrypted) 1500, byte for byte what
    encode_frame(pack_message(autopatch_body(...file_part_fields(...)))) gives, and where the
    chunk's bytes start within the frame. The chunk (bytes or a memoryview) is copied once, into
    the frame: a part of 1 MB is sixteen of these, and the copies of the layered build were most
    of a part's cost."""
    w = Writer(order).u32(remaining).u32(len(data))
    # Only the first two field bytes matter to autopatch_body's check, so the body's head is the
    # same whatever follows it.
    body_head = autopatch_body(msg_id, version, order, w.getvalue())
    tail = Writer(order).u8(more)
    if more == 0:
        tail.u32(part_crc & MASK32)
        if remaining == 0:
            tail.u32(archive_crc & MASK32)
    tail = tail.getvalue()
    head = make_header(order, tokens) + body_head
    # The trailer's CRC samples bytes 17..62 of the message: they lie in its first 63 bytes.
    sampled = (head + bytes(data[:64]) + tail)[:63]
    message_length = len(head) + len(data) + len(tail)
    crc = sample_crc(sampled)
    fmt = _order_char(order) + "I"
    if trailer >= 2:
        trailer_bytes = bytes([0, 2]) + struct.pack(fmt, crc)
    else:
        trailer_bytes = b"\x01" + struct.pack(fmt, crc)
    length = message_length + len(trailer_bytes)
    frame_head = bytes([frame_order & 0xFF]) + struct.pack(">I" if frame_order == 1 else "<I", length)
    return b"".join((frame_head, head, data, tail, trailer_bytes)), len(frame_head) + len(head)


def stream_start_fields(size: int, archive_crc: int, order: int) -> bytes:
    return Writer(order).u32(size & MASK32).u32(archive_crc & MASK32).getvalue()


def ping_body(order: int) -> bytes:
    return Writer(order).u16(MSG_PING).getvalue()


def pong_body(order: int, receive_kbps: float, send_kbps: float) -> bytes:
    return Writer(order).u16(MSG_PONG).f64(receive_kbps).f64(send_kbps).getvalue()


def handshake_request_body(order: int, prime: int, base: int, public: List[int]) -> bytes:
    w = Writer(order).u16(MSG_HANDSHAKE_REQUEST).u32(1).u32(prime & MASK32).u32(base & MASK32)
    for word in public:
        w.u32(word & MASK32)
    return w.getvalue()


def handshake_response_body(order: int, public: List[int]) -> bytes:
    w = Writer(order).u16(MSG_HANDSHAKE_RESPONSE).u32(1)
    for word in public:
        w.u32(word & MASK32)
    return w.getvalue()


def read_handshake_words(r: Reader, count: int) -> List[int]:
    """Words of a short handshake message that cannot be read count as 0."""
    out = []
    for _ in range(count):
        try:
            out.append(r.u32())
        except ProtocolError:
            out.append(0)
    return out


# ---------------------------------------------------------------------------------------------
# Whole messages

def pack_message(body: bytes, order: int = 1, tokens: bytes = bytes(16), trailer: int = 1,
                 key: Optional[List[int]] = None, filler: bytes = b"") -> bytes:
    """Header, body (encrypted under `key` when given) and trailer (version 1 or 2; an encrypted
    body needs version 2, whose flag byte then says so)."""
    if key is not None:
        body = encrypt_body(body, key, filler)
        trailer = 2
    return append_trailer(make_header(order, tokens) + body, order, trailer, 1 if key is not None else 0)


@dataclass
class Received:
    raw: bytes
    byte_order: int
    tokens: bytes
    trailer: Trailer
    system_id: Optional[int]
    body: bytes  # without header and trailer, decrypted when it arrived encrypted


def unpack_message(message: bytes, key: Optional[List[int]] = None) -> Received:
    """Splits a received message; an encrypted body is decrypted with `key` (ProtocolError when
    there is none or the body is malformed)."""
    if len(message) < HEADER_SIZE:
        raise ProtocolError("message of %d bytes" % len(message))
    order = message[0]
    if order not in (0, 1):
        raise ProtocolError("byte order byte %d" % order)
    sys_id = system_message_id(message)
    trailer = remove_trailer(message)
    body = trailer.message[HEADER_SIZE:] if trailer.status != TRAILER_BAD_FLAG else message[HEADER_SIZE:]
    if trailer.status == TRAILER_OK and trailer.encrypted == 1:
        if key is None:
            raise ProtocolError("encrypted body without an agreed key")
        body = decrypt_body(body, key)
    return Received(message, order, bytes(message[1:HEADER_SIZE]), trailer, sys_id, body)


def search_filler(body: bytes, key: List[int], order: int, wanted_id: int, tries: int) -> Optional[bytes]:
    """Looks for filler bytes that make the encrypted body start with `wanted_id` in `order`:
    a test fixture for receivers that must not take such a body for a system message."""
    b = len(body)
    p = (64 - b % 64) % 64
    if p < 4:
        return None
    want = struct.pack(_order_char(order) + "H", wanted_id)
    for n in range(tries):
        filler = struct.pack("<I", n) + bytes(p - 4)
        if encrypt_body(body, key, filler)[:2] == want:
            return filler
    return None

