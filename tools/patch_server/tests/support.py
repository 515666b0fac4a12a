"""Test helpers: the import path, a fresh content folder per test, and a small client that plays
the launcher's side of the protocol with blocking sockets and bounded waits."""

import os
import re
import shutil
import socket
import struct
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import codec  # noqa: E402
import make_content  # noqa: E402
import patch_server  # noqa: E402

WAIT = 60.0  # upper bound of every wait in these tests, in seconds: only a fault takes it

# Key agreed with a server whose private exponents are all 0: its public words are 1, so both
# sides derive 1 whatever the client picks.
ZERO_KEY = [1, 1, 1, 1]
# Filler bytes that make the encrypted body of an empty big-endian 1300 (version 1620) under
# ZERO_KEY start with 75 30, the id of a ping. Found once with codec.search_filler.
PING_LOOKALIKE_FILLER = "ef320100"


# The table of version values that the launcher's tests read too.
VERSION_VALUES = os.path.join(HERE, "..", "..", "..", "testing", "version_values.txt")


def _spelled_out(text: str, decode: bool) -> str:
    """A value of the table with each "{N}" spelled out: as its characters (decode, "\\xNN" as the
    character), or as a line shows it ("\\xNN" kept)."""
    out = []
    at = 0
    while at < len(text):
        size = 4 if text.startswith("\\x", at) else 1
        unit = text[at:at + size]
        at += size
        if decode and size == 4:
            unit = chr(int(unit[2:], 16))
        count = re.match(r"\{(\d+)\}", text[at:])
        if count:
            at += count.end()
        out.append(unit * (int(count.group(1)) if count else 1))
    return "".join(out)


class VersionValue:
    """One row of the table: the value, what both readers make of it (the number, or None and
    the words of the refusal), the value as a refusal names it, and why the row is there."""

    def __init__(self, line: str):
        written, reads_as, self.why = line.split("\t")
        self.value = _spelled_out(written, True)
        self.number = int(reads_as) if reads_as.isdigit() else None
        self.refusal = None if self.number is not None else reads_as
        shown = _spelled_out(written, False)
        self.shown = '"%s"...' % shown[:32] if len(self.value.strip(" \t")) > 255 else '"%s"' % shown


def version_values():
    with open(VERSION_VALUES, encoding="ascii") as f:
        return [VersionValue(line.rstrip("\n")) for line in f if line.strip() and not line.startswith("#")]


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="patch_server_test_")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def content(self, **kw) -> str:
        return make_content.build_default_content(os.path.join(self.tmp, "content"), **kw)

    def serve(self, script=None, root="default", **kw) -> patch_server.PatchServer:
        if root == "default":
            root = self.content()
        server = patch_server.PatchServer(root, script, **kw).start()
        self.addCleanup(server.stop)
        return server


class Client:
    """The launcher's side: frames with F=1 unless told otherwise, big-endian bodies, zero
    tokens; answers a key-agreement request; echoes the server's reply tokens in the 1400 that
    follows a 1500 and in the 1900, keeping the server's byte order there, as the launcher does."""

    def __init__(self, port: int, order: int = 1, frame_order: int = 1, private=(5, 6, 7, 8)):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.sock.settimeout(WAIT)
        self.order = order
        self.frame_order = frame_order
        self.private = list(private)
        self.key = None
        self.peer_version = 0
        self.pings = 0
        self.frames = []  # (frame_order, message) of every frame read

    def close(self) -> None:
        try:
            self.sock.close()
        except OSError:
            pass

    # -- bytes ------------------------------------------------------------------------------------

    def read_exact(self, n: int) -> bytes:
        out = bytearray()
        while len(out) < n:
            chunk = self.sock.recv(min(n - len(out), 1 << 20))
            if not chunk:
                raise EOFError("server closed after %d of %d bytes" % (len(out), n))
            out += chunk
        return bytes(out)

    def at_eof(self, timeout: float = WAIT) -> bool:
        """Whether the server closes the connection within `timeout`; what arrives before
        is dropped."""
        deadline = time.monotonic() + timeout
        try:
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.sock.settimeout(left)
                if self.sock.recv(65536) == b"":
                    return True
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False
        finally:
            self.sock.settimeout(WAIT)

    def nothing_within(self, seconds: float) -> bool:
        self.sock.settimeout(seconds)
        try:
            self.sock.recv(1, socket.MSG_PEEK)
            return False
        except socket.timeout:
            return True
        finally:
            self.sock.settimeout(WAIT)

    # -- messages ---------------------------------------------------------------------------------

    def send_message(self, body: bytes, order=None, tokens=bytes(16), frame_order=None) -> None:
        order = self.order if order is None else order
        trailer = 2 if self.peer_version >= 1 else 1
        message = codec.pack_message(body, order, tokens, trailer)
        self.sock.sendall(codec.encode_frame(message, self.frame_order if frame_order is None
                                             else frame_order))

    def read_frame(self):
        header = self.read_exact(5)
        length = codec.frame_length(header)
        message = self.read_exact(length) if codec.frame_length_ok(length) else b""
        self.frames.append((header[0], message))
        return header[0], length, message

    def receive(self, skip_pings: bool = True) -> codec.Received:
        """The next message; answers key-agreement requests, and counts pings and skips them
        unless told otherwise."""
        while True:
            _, length, message = self.read_frame()
            if not codec.frame_length_ok(length):
                raise AssertionError("frame length %d" % length)
            got = codec.unpack_message(message, self.key)
            if got.system_id == codec.MSG_HANDSHAKE_REQUEST:
                self._answer_handshake(got)
                continue
            if got.system_id == codec.MSG_PING and skip_pings:
                self.pings += 1
                continue
            return got

    def agree(self) -> None:
        """Waits for the server's key-agreement request and answers it, so that what is asked
        next finds the key agreed and nothing held."""
        while self.key is None:
            got = self.receive_any()
            if got.system_id == codec.MSG_HANDSHAKE_REQUEST:
                self._answer_handshake(got)
            elif got.system_id == codec.MSG_PING:
                self.pings += 1
            else:
                raise AssertionError("message %r before the key agreement" % got.system_id)

    def receive_any(self) -> codec.Received:
        _, length, message = self.read_frame()
        if not codec.frame_length_ok(length):
            raise AssertionError("frame length %d" % length)
        return codec.unpack_message(message, self.key)

    def _answer_handshake(self, got: codec.Received) -> None:
        r = codec.Reader(got.body, got.byte_order)
        r.u16()
        version, prime, base = r.u32(), r.u32(), r.u32()
        public = [r.u32() for _ in range(4)]
        self.key = codec.dh_shared_key(self.private, public, prime)
        mine = codec.dh_public_key(self.private, prime, base)
        # The answer travels in the request's byte order with a version-1 trailer.
        message = codec.pack_message(codec.handshake_response_body(got.byte_order, mine),
                                     got.byte_order, bytes(16), 1)
        self.sock.sendall(codec.encode_frame(message, 1))
        self.peer_version = version
        self.server_prime = prime

    def request(self, msg_id: int, fields: bytes, version: int = codec.AUTOPATCH_VERSION,
                order=None, tokens=bytes(16)) -> None:
        order = self.order if order is None else order
        self.send_message(codec.autopatch_body(msg_id, version, order, fields), order, tokens)

    def validate(self, installed=()):
        """Sends 1200 with the installed records; returns the 1300's version and records."""
        fields = codec.list_fields(list(installed), codec.AUTOPATCH_VERSION, self.order)
        self.request(codec.MSG_VALIDATION_REQUEST, fields)
        got = self.receive()
        msg_id, version, r = codec.parse_autopatch(got.body, got.byte_order)
        assert msg_id == codec.MSG_VALIDATION_RESPONSE, msg_id
        return version, codec.read_add_on_list(r, codec.record_version(version))

    def ask(self, path: str, offset: int, platform: int = codec.PLATFORM_X11I86,
            reply_to: codec.Received = None, msg_id: int = codec.MSG_DOWNLOAD_REQUEST) -> None:
        """A 1400 (or 1900); as an answer it keeps the received order and echoes its tokens."""
        if reply_to is None:
            fields = codec.download_fields(path, offset, platform, self.order)
            self.request(msg_id, fields)
            return
        order = reply_to.byte_order
        tokens = bytes(8) + reply_to.tokens[0:8]
        fields = codec.download_fields(path, offset, platform, order)
        self.request(msg_id, fields, order=order, tokens=tokens)

    def read_part(self):
        """The chunks of one part: list of (remaining, data, more, part_crc, archive_crc)."""
        chunks = []
        while True:
            got = self.receive()
            msg_id, version, r = codec.parse_autopatch(got.body, got.byte_order)
            if msg_id != codec.MSG_FILE_PART:
                return chunks, got
            remaining = r.u32()
            data = r.bytes(r.u32())
            more = r.u8()
            part_crc = archive_crc = None
            if more == 0:
                part_crc = r.u32()
                if remaining == 0:
                    archive_crc = r.u32()
            assert r.remaining == 0, "bytes left in a 1500"
            chunks.append((remaining, data, more, part_crc, archive_crc))
            if more == 0:
                return chunks, got

    def download(self, path: str, platform: int = codec.PLATFORM_X11I86, held: bytes = b"",
                 max_requests: int = 10000):
        """Fetches an archive from the size already held, in parts or as a stream, checking
        every part CRC as the launcher does; returns (archive bytes, archive CRC as announced).
        `self.archive` keeps what is held if the connection drops on the way."""
        self.archive = bytearray(held)
        last = None
        for _ in range(max_requests):
            self.ask(path, len(self.archive), platform, reply_to=last)
            chunks, last = self.read_part()
            if not chunks:
                msg_id, version, r = codec.parse_autopatch(last.body, last.byte_order)
                if msg_id != codec.MSG_STREAM_START:
                    raise AssertionError("unexpected message %d" % msg_id)
                size, crc = r.u32(), r.u32()
                self.ask(path, len(self.archive), platform, reply_to=last,
                         msg_id=codec.MSG_STREAM_ACCEPT)
                end = len(self.archive) + size
                while len(self.archive) < end:
                    chunk = self.sock.recv(min(end - len(self.archive), 1 << 20))
                    if not chunk:
                        raise EOFError("stream ended after %d bytes" % len(self.archive))
                    self.archive += chunk
                return bytes(self.archive), crc
            part = b"".join(c[1] for c in chunks)
            remaining, _, more, part_crc, archive_crc = chunks[-1]
            if zlib.crc32(part) & codec.MASK32 == part_crc:
                self.archive += part
                if remaining == 0:
                    return bytes(self.archive), archive_crc
        raise AssertionError("download of %s did not end" % path)


def hex_bytes(text: str) -> bytes:
    return bytes.fromhex(text.replace(" ", "").replace("|", ""))


def u32be(value: int) -> bytes:
    return struct.pack(">I", value)
