#!/usr/bin/env python3
"""Loopback patch server: serves a content folder to the launcher over the patch protocol, and
can be scripted to misbehave so that tests can drive every fault the launcher must survive.

Run:    python3 patch_server.py --root DIR [--host H] [--port 0] [--script FILE] [--events FILE]
        The first line on standard output is "listening <host> <port>".
In tests: PatchServer(root, script).start() ... .events() / .wait_for(...) ... .stop()."""

import argparse
import asyncio
import base64
import collections
import hashlib
import json
import os
import random
import signal
import struct
import sys
import threading
import time
import zlib
from dataclasses import dataclass
from typing import Callable, List, Optional

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import codec  # noqa: E402
import content as content_mod  # noqa: E402
import make_content  # noqa: E402

STREAM_SLICE = 64 * 1024
ENDLESS_PATTERN = bytes(range(256)) * (STREAM_SLICE // 256)
# The pace of the empty chunks of an endless part.
ENDLESS_PART_CHUNK_S = 0.02
HANDSHAKE_GIVE_UP_S = 5.0
RATE_WINDOW_MS = 5000

DEFAULTS = {
    "byte_order": 1,
    "frame_order": 1,
    "version": codec.AUTOPATCH_VERSION,
    "reply_tokens": "00" * 8,
    "mode": "parts",
    "part_size": 1 << 20,
    "chunk_size": 64 * 1024,
    "part_delay_ms": 0,
    "ping_interval_ms": 30000,
    "idle_timeout_ms": 150000,
    "handshake": None,
    "validation": None,
    "archives": {},
    "faults": [],
    "actions": [],
}
FAULT_KINDS = ("bad_part_crc", "bad_archive_crc", "drop_after_bytes", "stall_stream",
               "stall_part", "stream_size_zero", "endless_stream", "parts_from_start", "empty_parts",
               "endless_part")
ACTION_EVENTS = ("connect", "1200", "after_1300", "1400", "1900")
# The largest chunk whose 1500 still fits one frame.
MAX_CHUNK = codec.FRAME_MAX - codec.HEADER_SIZE - 64
TYPE_NAMES = {"app": codec.TYPE_APPLICATION, "misc": codec.TYPE_MISCELLANEOUS,
              "skin": codec.TYPE_SKIN}


class ScriptError(Exception):
    pass


def _hex(value, size: Optional[int], what: str) -> bytes:
    try:
        data = bytes.fromhex(str(value))
    except ValueError:
        raise ScriptError("%s: %r is not hexadecimal" % (what, value))
    if size is not None and len(data) != size:
        raise ScriptError("%s: %d bytes expected, %d given" % (what, size, len(data)))
    return data


def _int(value, what: str, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise ScriptError("%s: an integer from %d to %d expected, %r given" % (what, low, high, value))
    return value


class Fault:
    def __init__(self, spec: dict):
        if not isinstance(spec, dict) or spec.get("kind") not in FAULT_KINDS:
            raise ScriptError("fault %r: kind must be one of %s" % (spec, ", ".join(FAULT_KINDS)))
        self.kind = spec["kind"]
        self.times = _int(spec.get("times", 1), "fault times", -1, 1 << 30)
        self.path = spec.get("path")
        self.bytes = _int(spec.get("bytes", 0), "fault bytes", 0, codec.MASK32)
        self.after = _int(spec.get("after", 0), "fault after", 0, codec.MASK32)
        self.size = _int(spec.get("size", codec.MASK32), "fault size", 0, codec.MASK32)
        # A stall ends after this many milliseconds, or once this file exists (a test says when);
        # with neither, only the connection's end ends it.
        self.for_ms = None if spec.get("for_ms") is None else _int(spec["for_ms"], "fault for_ms", 0, codec.MASK32)
        self.until_file = spec.get("until_file")
        if self.until_file is not None and not (isinstance(self.until_file, str) and self.until_file):
            raise ScriptError("fault %s: until_file must be a path" % self.kind)
        unknown = set(spec) - {"kind", "times", "path", "bytes", "after", "size", "for_ms", "until_file"}
        if unknown:
            raise ScriptError("fault %s: unknown keys %s" % (self.kind, sorted(unknown)))

    def applies(self, path: str) -> bool:
        return self.times != 0 and (self.path is None or self.path == path)

    def use(self) -> None:
        if self.times > 0:
            self.times -= 1


class Action:
    def __init__(self, spec: dict):
        if not isinstance(spec, dict) or spec.get("on") not in ACTION_EVENTS:
            raise ScriptError("action %r: 'on' must be one of %s" % (spec, ", ".join(ACTION_EVENTS)))
        if not isinstance(spec.get("send"), dict):
            raise ScriptError("action %r: 'send' must be an object" % (spec,))
        unknown = set(spec) - {"on", "send", "replace", "delay_ms", "times", "until_file"}
        if unknown:
            raise ScriptError("action: unknown keys %s" % sorted(unknown))
        self.on = spec["on"]
        self.send = spec["send"]
        self.replace = bool(spec.get("replace", False))
        self.delay_ms = _int(spec.get("delay_ms", 0), "delay_ms", 0, 600000)
        self.times = _int(spec.get("times", 1), "action times", -1, 1 << 30)
        # The message waits until this file exists (a test says when); what the event brings
        # (a 1300, a part) follows it as usual.
        self.until_file = spec.get("until_file")
        if self.until_file is not None and not (isinstance(self.until_file, str) and self.until_file):
            raise ScriptError("action on %s: until_file must be a path" % self.on)


class Script:
    """What the server does beyond the plain protocol; see README.md for the format."""

    def __init__(self, spec: Optional[dict] = None):
        spec = dict(spec or {})
        unknown = set(spec) - set(DEFAULTS)
        if unknown:
            raise ScriptError("unknown script keys %s" % sorted(unknown))
        merged = dict(DEFAULTS)
        merged.update(spec)
        self.byte_order = _int(merged["byte_order"], "byte_order", 0, 1)
        self.frame_order = _int(merged["frame_order"], "frame_order", 0, 255)
        self.version = _int(merged["version"], "version", 0, 0xFFFF)
        self.reply_tokens = _hex(merged["reply_tokens"], 8, "reply_tokens")
        if merged["mode"] not in ("parts", "stream"):
            raise ScriptError("mode must be 'parts' or 'stream'")
        self.mode = merged["mode"]
        self.part_size = _int(merged["part_size"], "part_size", 1, codec.MASK32)
        self.chunk_size = _int(merged["chunk_size"], "chunk_size", 1, MAX_CHUNK)
        self.part_delay_ms = _int(merged["part_delay_ms"], "part_delay_ms", 0, 60000)
        self.ping_interval_ms = _int(merged["ping_interval_ms"], "ping_interval_ms", 0, 1 << 31)
        self.idle_timeout_ms = _int(merged["idle_timeout_ms"], "idle_timeout_ms", 0, 1 << 31)
        self.handshake = self._handshake(merged["handshake"])
        self.validation = merged["validation"]
        if self.validation is not None and not (
                isinstance(self.validation, dict) and len(self.validation) == 1
                and ("records" in self.validation or "fields" in self.validation)):
            raise ScriptError("validation must be {\"records\": [...]} or {\"fields\": [...]}")
        if not isinstance(merged["archives"], dict):
            raise ScriptError("archives must map add-on paths to archive specifications")
        self.archives = dict(merged["archives"])
        self.faults = [Fault(f) for f in merged["faults"]]
        self.actions = [Action(a) for a in merged["actions"]]

    @staticmethod
    def _handshake(spec) -> Optional[dict]:
        if spec is None:
            return None
        if not isinstance(spec, dict):
            raise ScriptError("handshake must be an object")
        unknown = set(spec) - {"prime", "base", "private", "encrypt", "filler"}
        if unknown:
            raise ScriptError("handshake: unknown keys %s" % sorted(unknown))
        out = {"prime": None, "base": None, "private": None, "encrypt": [], "filler": b""}
        if "prime" in spec:
            out["prime"] = _int(spec["prime"], "handshake prime", 2, codec.DH_PRIME_LIMIT)
        if "base" in spec:
            out["base"] = _int(spec["base"], "handshake base", 1, 0x7FFFFFFF)
        if "private" in spec:
            private = spec["private"]
            if not isinstance(private, list) or len(private) != 4:
                raise ScriptError("handshake private: four exponents expected")
            out["private"] = [_int(x, "handshake private", 0, 999) for x in private]
        out["encrypt"] = [_int(i, "handshake encrypt", 0, 0xFFFF) for i in spec.get("encrypt", [])]
        out["filler"] = _hex(spec.get("filler", ""), None, "handshake filler")
        return out

    def fault(self, kind: str, path: str) -> Optional[Fault]:
        for f in self.faults:
            if f.kind == kind and f.applies(path):
                return f
        return None


# ---------------------------------------------------------------------------------------------
# Records and raw fields given in a script

def record_from_dict(d: dict, sizes: Callable[[str], int], depth: int = 0) -> codec.AddOn:
    if not isinstance(d, dict) or "path" not in d:
        raise ScriptError("record %r: an object with a path expected" % (d,))
    if depth > 64:
        raise ScriptError("records nested too deep")
    kind = d.get("type", codec.TYPE_MISCELLANEOUS)
    kind = TYPE_NAMES.get(kind, kind)
    version = d.get("version", 1)
    rec = codec.AddOn(type=_int(kind, "record type", 0, 0xFFFF),
                      version=_int(version, "record version", 0, 0xFFFF),
                      min_version=_int(d.get("min_version", version), "min_version", 0, 0xFFFF),
                      enabled=_int(d.get("enabled", 1), "enabled", 0, 255),
                      path=str(d["path"]), title=str(d.get("title", d["path"])),
                      lines=[str(line) for line in d.get("lines", [])],
                      size=_int(d.get("size", sizes(str(d["path"]))), "size", 0, codec.MASK32),
                      invalid=_int(d.get("invalid", 0), "invalid", 0, 255))
    logo = d.get("logo")
    if logo is not None:
        width = _int(logo.get("width", 0), "logo width", -32768, 32767)
        height = _int(logo.get("height", 0), "logo height", -32768, 32767)
        argb = logo.get("argb")
        if argb is None:
            argb = [logo.get("fill", 0xFF808080)] * (max(width, 0) * max(height, 0))
        rec.logo = codec.Image(width, height, [a & codec.MASK32 for a in argb])
    for text in [rec.title] + rec.lines:
        try:
            codec.encode_shown_text(text)
        except ValueError as e:
            raise ScriptError("record %s: %s" % (rec.path, e))
    rec.children = [record_from_dict(c, sizes, depth + 1) for c in d.get("children", [])]
    return rec


def build_fields(items: list, w: codec.Writer, record_version: int,
                 sizes: Callable[[str], int]) -> None:
    """Writes a list of [type, value] items: u8 u16 i16 u32 i32 f64 text hex record, and
    ["repeat", n, [items]]. Values are written as given, so a script can send any count or
    length, consistent or not."""
    for item in items:
        if not isinstance(item, list) or not item:
            raise ScriptError("field %r: [type, value] expected" % (item,))
        kind = item[0]
        if kind == "repeat":
            count = _int(item[1], "repeat count", 0, 100000)
            for _ in range(count):
                build_fields(item[2], w, record_version, sizes)
            continue
        if len(item) != 2:
            raise ScriptError("field %r: [type, value] expected" % (item,))
        value = item[1]
        if kind in ("u8", "u16", "u32"):
            bits = {"u8": 8, "u16": 16, "u32": 32}[kind]
            getattr(w, kind)(_int(value, kind, 0, (1 << bits) - 1))
        elif kind in ("i16", "i32"):
            bits = 16 if kind == "i16" else 32
            getattr(w, kind)(_int(value, kind, -(1 << (bits - 1)), (1 << (bits - 1)) - 1))
        elif kind == "f64":
            w.f64(float(value))
        elif kind == "text":
            w.text(str(value))
        elif kind == "hex":
            w.raw(_hex(value, None, "hex field"))
        elif kind == "record":
            codec.write_add_on(w, record_from_dict(value, sizes), record_version)
        else:
            raise ScriptError("field type %r" % (kind,))


ARCHIVE_KINDS = "one of file, hex, base64, gzip_bomb, tar_gz expected"


def archive_from_spec(path: str, spec) -> content_mod.Archive:
    if isinstance(spec, (bytes, bytearray)):
        return content_mod.Archive.from_bytes(spec, path)
    if not isinstance(spec, dict) or len(set(spec) - {"format"}) != 1:
        raise ScriptError("archive %s: %s" % (path, ARCHIVE_KINDS))
    if "file" in spec:
        return content_mod.Archive.from_file(spec["file"])
    if "hex" in spec:
        return content_mod.Archive.from_bytes(_hex(spec["hex"], None, "archive hex"), path)
    if "base64" in spec:
        return content_mod.Archive.from_bytes(base64.b64decode(spec["base64"]), path)
    if "gzip_bomb" in spec:
        size = _int(spec["gzip_bomb"], "gzip_bomb", 0, 1 << 36)
        return content_mod.Archive.from_bytes(make_content.gzip_bomb(size), path)
    if "tar_gz" in spec:
        # Entries are written as given: names may climb out of the folder or be long.
        entries = []
        for entry in spec["tar_gz"]:
            if not isinstance(entry, dict) or "name" not in entry:
                raise ScriptError("archive %s: tar entries are {name, text or hex, mode}" % path)
            data = (str(entry["text"]).encode("utf-8") if "text" in entry
                    else _hex(entry.get("hex", ""), None, "tar entry hex"))
            entries.append((str(entry["name"]), data,
                            _int(entry.get("mode", 0o644), "tar entry mode", 0, 0o7777)))
        fmt = spec.get("format", "ustar")
        if fmt not in ("ustar", "gnu", "pax"):
            raise ScriptError("archive %s: format is ustar, gnu or pax" % path)
        try:
            return content_mod.Archive.from_bytes(make_content.tar_gz(entries, fmt), path)
        except ValueError as e:  # a name the format cannot hold
            raise ScriptError("archive %s: %s" % (path, e))
    raise ScriptError("archive %s: %s" % (path, ARCHIVE_KINDS))


# ---------------------------------------------------------------------------------------------
# One connection

@dataclass
class Outgoing:
    body: Optional[bytes] = None  # plain body (id first); None for raw bytes
    raw: Optional[bytes] = None
    msg_id: Optional[int] = None
    order: int = 1
    tokens: bytes = bytes(16)
    trailer: Optional[int] = None  # None: 2 once the peer's version is known, else 1
    bad_crc: bool = False
    encrypt: bool = False
    filler: bytes = b""
    frame_order: int = 1
    handshake: bool = False  # handshake messages are never held and always have trailer 1
    begins_stream: bool = False  # nothing may follow until the raw stream is over
    cut_at: Optional[int] = None  # write only this many bytes of the frame, then close
    # write this many bytes of the frame, fall silent (for stall_ms, until stall_until exists, or
    # with neither until the connection is closed), then write the rest
    stall_at: Optional[int] = None
    stall_ms: Optional[int] = None
    stall_until: Optional[str] = None
    note: Optional[dict] = None


class _Closed(Exception):
    pass


class _Rate:
    def __init__(self):
        self.samples = collections.deque()

    def add(self, n: int) -> None:
        if n:
            self.samples.append((_now_ms(), n))

    def kbps(self) -> float:
        now = _now_ms()
        while self.samples and now - self.samples[0][0] >= RATE_WINDOW_MS:
            self.samples.popleft()
        if not self.samples or self.samples[0][0] == now:
            return 0.0
        total = sum(n for _, n in self.samples)
        return int(total * 1000.0 / ((now - self.samples[0][0]) * 1024.0) * 10) / 10.0


def _now_ms() -> int:
    return int(time.monotonic() * 1000)


class Session:
    def __init__(self, server: "PatchServer", reader, writer, number: int):
        self.server = server
        self.script = server.script
        self.reader = reader
        self.writer = writer
        self.number = number
        self.hold = set()
        self.held: List[Outgoing] = []
        self.key: Optional[List[int]] = None
        self.peer_version = 0
        self.private: Optional[List[int]] = None
        self.prime = 0
        self.pending_stream: Optional[dict] = None
        self.stream_task: Optional[asyncio.Task] = None
        self.archive_sent = 0
        self.last_activity = _now_ms()
        self.busy = 0  # messages being handled; a long part send is no idleness of the peer
        self.rx = _Rate()
        self.tx = _Rate()
        self.closed = asyncio.Event()
        self.tasks: List[asyncio.Task] = []

    def record(self, event: str, **fields) -> None:
        self.server.record(event, conn=self.number, **fields)

    def _spawn(self, coro) -> asyncio.Task:
        """A task of this connection; a write that fails in it closes the connection."""
        async def guarded():
            try:
                await coro
            except _Closed as e:
                await self.close(str(e))
            except (ConnectionError, OSError) as e:
                await self.close("socket: %s" % e)

        task = asyncio.ensure_future(guarded())
        self.tasks.append(task)
        return task

    # -- sending ------------------------------------------------------------------------------

    def _tokens(self) -> bytes:
        return self.script.reply_tokens + bytes(8)

    def _item(self, body: bytes, msg_id: int, **kw) -> Outgoing:
        kw.setdefault("order", self.script.byte_order)
        kw.setdefault("tokens", self._tokens())
        kw.setdefault("frame_order", self.script.frame_order)
        hs = self.script.handshake
        if hs and "encrypt" not in kw and msg_id in hs["encrypt"]:
            kw["encrypt"] = True
        if kw.get("encrypt") and hs and "filler" not in kw:
            kw["filler"] = hs["filler"]
        return Outgoing(body=body, msg_id=msg_id, **kw)

    def _encode(self, item: Outgoing) -> bytes:
        if item.raw is not None:
            return item.raw
        trailer = item.trailer
        if trailer is None:
            trailer = 1 if item.handshake or self.peer_version < 1 else 2
        key = self.key if item.encrypt and not item.handshake else None
        message = codec.pack_message(item.body, item.order, item.tokens, trailer, key, item.filler)
        if item.bad_crc:
            message = message[:-1] + bytes([message[-1] ^ 0xFF])
        return codec.encode_frame(message, item.frame_order)

    async def send(self, item: Outgoing) -> None:
        if self.hold and not item.handshake:
            # A message held for the key agreement does not keep its wish to be encrypted: once
            # the agreement is over (or given up) it leaves in clear, as a peer's held messages
            # do. Frames that only wait behind a raw stream were queued as they are.
            if "handshake" in self.hold:
                item.encrypt = False
            self.held.append(item)
            self.record("held", id=item.msg_id, reasons=sorted(self.hold))
            return
        await self._write(item)

    async def _write(self, item: Outgoing) -> None:
        data = self._encode(item)
        if item.raw is None and len(data) - codec.FRAME_HEADER_SIZE > codec.FRAME_MAX:
            self.record("error", text="message %s of %d bytes does not fit a frame; not sent"
                        % (item.msg_id, len(data)))
            return
        if item.cut_at is not None:
            data = data[:item.cut_at]
        if item.stall_at is not None:
            self.writer.write(data[:item.stall_at])
            await self._drain()
            self.record("part_stalled", id=item.msg_id, after_bytes=item.stall_at)
            if not await self._stall_ends(item.stall_ms, item.stall_until):
                raise _Closed("closed while stalled")
            self.record("part_resumed", id=item.msg_id)
            data = data[item.stall_at:]
        self.writer.write(data)
        self.tx.add(len(data))
        note = dict(item.note or {})
        self.record("sent", id=item.msg_id, bytes=len(data),
                    encrypted=bool(item.encrypt and self.key and not item.handshake), **note)
        await self._drain()
        if item.cut_at is not None:
            self.record("dropped", after_bytes=self.archive_sent)
            raise _Closed("dropped by script")
        if item.begins_stream:
            self.hold.add("stream")

    async def _stall_ends(self, for_ms: Optional[int], until_file: Optional[str]) -> bool:
        """Waits out a stall: True once for_ms passed or until_file exists, False when the
        connection closed first (with neither given, only that ends it)."""
        if for_ms is None and until_file is None:
            await self.closed.wait()
            return False
        loop = asyncio.get_running_loop()
        end = None if for_ms is None else loop.time() + for_ms / 1000.0
        while until_file is None or not os.path.exists(until_file):
            left = None if end is None else end - loop.time()
            if left is not None and left <= 0:
                break
            # The file is looked for every 20 ms.
            wait = left if until_file is None else min(0.02, left if left is not None else 0.02)
            try:
                await asyncio.wait_for(self.closed.wait(), wait)
                return False
            except asyncio.TimeoutError:
                pass
        return True

    async def _drain(self) -> None:
        try:
            await self.writer.drain()
        except (ConnectionError, OSError) as e:
            raise _Closed(str(e))

    async def release(self, reason: str) -> None:
        self.hold.discard(reason)
        while not self.hold and self.held:
            await self._write(self.held.pop(0))

    async def send_body(self, msg_id: int, body: bytes, **kw) -> None:
        await self.send(self._item(body, msg_id, **kw))

    def autopatch(self, msg_id: int, fields: bytes, version: Optional[int] = None,
                  order: Optional[int] = None) -> bytes:
        version = self.script.version if version is None else version
        order = self.script.byte_order if order is None else order
        return codec.autopatch_body(msg_id, version, order, fields)

    # -- the connection's life ------------------------------------------------------------------

    async def run(self) -> None:
        peer = self.writer.get_extra_info("peername")
        self.record("connect", peer=list(peer) if peer else None)
        reason = "closed"
        try:
            if self.script.handshake:
                await self._open_handshake()
            await self._actions("connect")
            self._spawn(self._pinger())
            self._spawn(self._watchdog())
            await self._read_loop()
        except asyncio.IncompleteReadError:
            reason = "peer closed"
        except _Closed as e:
            reason = str(e)
        except (ConnectionError, OSError) as e:
            reason = "socket: %s" % e
        except asyncio.CancelledError:
            reason = "server stopped"
        finally:
            await self.close(reason)

    async def close(self, reason: str) -> None:
        if self.closed.is_set():
            return
        self.closed.set()
        current = asyncio.current_task()
        for task in self.tasks:
            if task is not current and not task.done():
                task.cancel()
        try:
            self.writer.close()
        except Exception:
            pass
        self.record("disconnect", reason=reason, held=len(self.held))

    async def _read_loop(self) -> None:
        while True:
            header = await self.reader.readexactly(codec.FRAME_HEADER_SIZE)
            self.last_activity = _now_ms()
            self.rx.add(len(header))
            length = codec.frame_length(header)
            if not codec.frame_length_ok(length):
                self.record("bad_frame", frame_order=header[0], length=length)
                raise _Closed("frame length %d" % length)
            message = await self.reader.readexactly(length)
            self.last_activity = _now_ms()
            self.rx.add(len(message))
            self.busy += 1
            try:
                await self._handle(message, header[0])
            finally:
                self.busy -= 1
                self.last_activity = _now_ms()

    async def _pinger(self) -> None:
        interval = self.script.ping_interval_ms
        if interval <= 0:
            return
        while True:
            await asyncio.sleep(interval / 1000.0)
            if not self.hold:
                await self.send_body(codec.MSG_PING, codec.ping_body(self.script.byte_order))

    async def _watchdog(self) -> None:
        limit = self.script.idle_timeout_ms
        if limit <= 0:
            return
        while True:
            await asyncio.sleep(min(limit / 4000.0, 1.0))
            # Only bytes from the peer count, but not while this side is busy sending to it:
            # the launcher sends nothing during a stream, stalled or not.
            streaming = self.stream_task is not None and not self.stream_task.done()
            if self.busy or streaming:
                self.last_activity = _now_ms()
            elif _now_ms() - self.last_activity > limit:
                self.record("idle_timeout", idle_ms=_now_ms() - self.last_activity)
                await self.close("idle for more than %d ms" % limit)
                return

    # -- receiving ------------------------------------------------------------------------------

    async def _handle(self, message: bytes, frame_order: int) -> None:
        base = {"frame_order": frame_order, "length": len(message)}
        try:
            got = codec.unpack_message(message, self.key)
        except codec.ProtocolError as e:
            self.record("message", error=str(e), **base)
            return
        base.update(byte_order=got.byte_order, tokens=got.tokens.hex(),
                    trailer=got.trailer.version, trailer_status=got.trailer.status,
                    encrypted=got.trailer.encrypted)
        if got.trailer.status != codec.TRAILER_OK:
            print("patch_server: connection %d: message failed its trailer check (%d)"
                  % (self.number, got.trailer.status), file=sys.stderr, flush=True)
        if got.system_id is not None:
            await self._system(got, base)
            return
        try:
            msg_id, version, r = codec.parse_autopatch(got.body, got.byte_order)
        except codec.ProtocolError as e:
            self.record("message", error=str(e), **base)
            return
        base.update(id=msg_id, version=version)
        try:
            if msg_id == codec.MSG_VALIDATION_REQUEST:
                records = codec.read_add_on_list(r, codec.record_version(version))
                self.record("message", records=[rec.to_dict() for rec in records],
                            extra_bytes=r.remaining, **base)
                await self._on_validation(records)
            elif msg_id in (codec.MSG_DOWNLOAD_REQUEST, codec.MSG_STREAM_ACCEPT):
                path = codec.decode_text(r.text())
                offset = r.u32()
                platform = r.u8()
                self.record("message", path=path, offset=offset, platform=platform,
                            extra_bytes=r.remaining, **base)
                if msg_id == codec.MSG_DOWNLOAD_REQUEST:
                    await self._on_download(path, offset, platform)
                else:
                    await self._on_stream_accept(path, offset)
            elif msg_id == codec.MSG_LIST_REQUEST:
                self.record("message", **base)
                fields = codec.list_fields(self.server.content.records(), self.script.version,
                                           self.script.byte_order)
                await self.send_body(codec.MSG_LIST, self.autopatch(codec.MSG_LIST, fields))
            else:
                self.record("message", unknown=True, **base)
        except codec.ProtocolError as e:
            self.record("message", error=str(e), **base)
        except (ValueError, ScriptError, content_mod.ContentError) as e:
            # What the script or the content asks for cannot be sent: say so, keep serving.
            self.record("error", text="answer to %d: %s" % (msg_id, e))

    async def _system(self, got: codec.Received, base: dict) -> None:
        r = codec.Reader(got.body, got.byte_order)
        r.u16()
        if got.system_id == codec.MSG_PING:
            self.record("message", id=codec.MSG_PING, **base)
            body = codec.pong_body(self.script.byte_order, self.rx.kbps(), self.tx.kbps())
            await self.send_body(codec.MSG_PONG, body)
        elif got.system_id == codec.MSG_PONG:
            rates = []
            for _ in range(2):
                try:
                    rates.append(r.f64())
                except codec.ProtocolError:
                    rates.append(0.0)
            self.record("message", id=codec.MSG_PONG, receive_kbps=rates[0], send_kbps=rates[1],
                        **base)
        elif got.system_id == codec.MSG_HANDSHAKE_RESPONSE:
            words = codec.read_handshake_words(r, 5)
            self.record("message", id=codec.MSG_HANDSHAKE_RESPONSE, peer_version=words[0],
                        public=words[1:], **base)
            if self.private is None:
                self.record("error", text="handshake response without a request")
                return
            self.key = codec.dh_shared_key(self.private, words[1:], self.prime)
            self.peer_version = words[0]
            # The key itself is a secret: only a digest goes into the record.
            self.record("handshake_done", key_digest=key_digest(self.key),
                        peer_version=self.peer_version)
            await self.release("handshake")
        else:
            # Only the accepting side opens a key agreement; a launcher never does.
            self.record("message", id=got.system_id, ignored=True, **base)

    # -- key agreement ---------------------------------------------------------------------------

    async def _open_handshake(self) -> None:
        hs = self.script.handshake
        rng = random.Random()
        column = rng.randrange(10)
        self.prime = hs["prime"] or codec.DH_PRIMES[column]
        base = hs["base"] or codec.DH_BASES[rng.randrange(4)][column]
        self.private = hs["private"] or [rng.randrange(1000) for _ in range(4)]
        public = codec.dh_public_key(self.private, self.prime, base)
        body = codec.handshake_request_body(self.script.byte_order, self.prime, base, public)
        await self.send(self._item(body, codec.MSG_HANDSHAKE_REQUEST, handshake=True,
                                   note={"prime": self.prime, "base": base}))
        self.hold.add("handshake")
        self._spawn(self._give_up_handshake())

    async def _give_up_handshake(self) -> None:
        # As the accepting side of the protocol does: held messages leave in clear after 5 s.
        await asyncio.sleep(HANDSHAKE_GIVE_UP_S)
        if "handshake" in self.hold:
            self.record("handshake_given_up")
            await self.release("handshake")

    # -- auto-patch ------------------------------------------------------------------------------

    async def _actions(self, event: str) -> bool:
        replaced = False
        for action in self.script.actions:
            if action.on != event or action.times == 0:
                continue
            if action.times > 0:
                action.times -= 1
            if action.delay_ms:
                await asyncio.sleep(action.delay_ms / 1000.0)
            if action.until_file is not None:
                self.record("action_waiting", on=event, until_file=action.until_file)
                if not await self._stall_ends(None, action.until_file):
                    raise _Closed("closed while an action waited")
            try:
                await self.send(self._from_spec(action.send))
            except (ScriptError, ValueError, KeyError, TypeError, AttributeError) as e:
                self.record("error", text="action on %s: %s" % (event, e))
            replaced = replaced or action.replace
        return replaced

    def _from_spec(self, spec: dict) -> Outgoing:
        order = _int(spec.get("byte_order", self.script.byte_order), "byte_order", 0, 1)
        frame_order = _int(spec.get("frame_order", self.script.frame_order), "frame_order", 0, 255)
        if "raw_hex" in spec:
            return Outgoing(raw=_hex(spec["raw_hex"], None, "raw_hex"), note={"raw": True})
        if "frame_length" in spec:
            length = _int(spec["frame_length"], "frame_length", 0, codec.MASK32)
            head = bytes([frame_order]) + struct.pack(">I" if frame_order == 1 else "<I", length)
            return Outgoing(raw=head + _hex(spec.get("payload_hex", ""), None, "payload_hex"),
                            note={"frame_length": length})
        msg_id = _int(spec.get("id"), "id", 0, 0xFFFF)
        version = _int(spec.get("version", self.script.version), "version", 0, 0xFFFF)
        if "body_hex" in spec:
            body = _hex(spec["body_hex"], None, "body_hex")
        else:
            w = codec.Writer(order)
            if "fields" in spec:
                build_fields(spec["fields"], w, codec.record_version(version), self.server.archive_size)
            elif "records" in spec:
                records = self._records(spec["records"])
                w.raw(codec.list_fields(records, version, order, spec.get("count")))
            if msg_id in codec.SYSTEM_IDS:
                body = codec.Writer(order).u16(msg_id).raw(w.getvalue()).getvalue()
            else:
                body = codec.autopatch_body(msg_id, version, order, w.getvalue())
        tokens = self._tokens()
        if "tokens" in spec:
            tokens = _hex(spec["tokens"], 16, "tokens")
        if "echoed_token" in spec:
            tokens = tokens[:8] + _hex(spec["echoed_token"], 4, "echoed_token") + tokens[12:]
        kw = dict(order=order, tokens=tokens, frame_order=frame_order,
                  bad_crc=bool(spec.get("bad_crc", False)), note={"scripted": True})
        if "trailer" in spec:
            kw["trailer"] = _int(spec["trailer"], "trailer", 0, 255)
        if "encrypt" in spec:
            kw["encrypt"] = bool(spec["encrypt"])
        return self._item(body, msg_id, **kw)

    def _records(self, spec) -> List[codec.AddOn]:
        if spec == "content":
            return self.server.content.records()
        if not isinstance(spec, list):
            raise ScriptError("records: a list or \"content\" expected")
        return [record_from_dict(d, self.server.archive_size) for d in spec]

    async def _on_validation(self, installed: List[codec.AddOn]) -> None:
        if await self._actions("1200"):
            return
        spec = self.script.validation
        order = self.script.byte_order
        if spec is None:
            records = content_mod.required_list(self.server.content, installed)
            fields = codec.list_fields(records, self.script.version, order)
            note = {"paths": [r.path for r in records]}
        elif "records" in spec:
            records = self._records(spec["records"])
            fields = codec.list_fields(records, self.script.version, order)
            note = {"paths": [r.path for r in records]}
        else:
            w = codec.Writer(order)
            build_fields(spec["fields"], w, codec.record_version(self.script.version),
                         self.server.archive_size)
            fields = w.getvalue()
            note = {"fields": True}
        body = self.autopatch(codec.MSG_VALIDATION_RESPONSE, fields)
        await self.send_body(codec.MSG_VALIDATION_RESPONSE, body, note=note)
        await self._actions("after_1300")

    async def _on_download(self, path: str, offset: int, platform: int) -> None:
        if await self._actions("1400"):
            return
        if self.pending_stream is not None:
            # Asked again instead of accepting the stream: no raw bytes will follow, and a
            # stream start still held back is stale.
            self.pending_stream = None
            self.held = [item for item in self.held if not item.begins_stream]
            await self.release("stream")
        archive = self.server.archive_for(path, platform)
        endless = self.script.fault("endless_stream", path)
        if archive is None and endless is None:
            self.record("no_archive", path=path, platform=platform)
            await self.send_body(codec.MSG_SERVER_ERROR,
                                 self.autopatch(codec.MSG_SERVER_ERROR, b""))
            return
        if endless is not None or self.script.mode == "stream":
            await self._offer_stream(path, archive, offset, endless)
        else:
            await self._send_part(path, archive, offset)

    async def _send_part(self, path: str, archive: content_mod.Archive, offset: int) -> None:
        """One part per request: chunks of up to chunk_size, the last one with more = 0 and the
        part's CRC, and the archive's CRC when nothing remains after it. A final chunk never has
        more = 1 with remaining = 0."""
        total = archive.size
        from_start = self.script.fault("parts_from_start", path)
        if from_start is not None and offset != 0:
            # Answered from byte 0 whatever was asked for.
            from_start.use()
            self.record("fault", kind=from_start.kind, path=path, offset=offset)
            offset = 0
        start = min(offset, total)
        empty = self.script.fault("empty_parts", path) if start < total else None
        if empty is not None:
            # One chunk of no bytes that ends the part: what remains stays as it was.
            empty.use()
            self.record("fault", kind=empty.kind, path=path, offset=start)
            fields, _ = codec.file_part_fields(total - start, b"", 0, 0, archive.crc, self.script.byte_order)
            await self.send_body(codec.MSG_FILE_PART, self.autopatch(codec.MSG_FILE_PART, fields),
                                 note={"path": path, "offset": start, "length": 0, "remaining": total - start,
                                       "more": 0})
            return
        endless = self.script.fault("endless_part", path) if 0 < start < total else None
        if endless is not None:
            endless.use()
            self.record("fault", kind=endless.kind, path=path, offset=start)
            self._spawn(self._endless_part(path, start, total - start))
            return
        end = min(start + self.script.part_size, total)
        bad_part = self.script.fault("bad_part_crc", path)
        bad_archive = self.script.fault("bad_archive_crc", path) if end == total else None
        drop = self.script.fault("drop_after_bytes", path)
        stall = self.script.fault("stall_part", path)
        for f in (bad_part, bad_archive):
            if f:
                f.use()
                self.record("fault", kind=f.kind, path=path, offset=start)
        if self.script.part_delay_ms:
            # A slow link: a test's clicks can land while the download runs.
            await asyncio.sleep(self.script.part_delay_ms / 1000.0)
        order = self.script.byte_order
        # The part is read once and its chunks are slices of it.
        part = memoryview(archive.read(start, end - start))
        part_crc = 0
        pos = start
        while True:
            n = min(self.script.chunk_size, end - pos)
            data = part[pos - start:pos - start + n]
            part_crc = zlib.crc32(data, part_crc) & codec.MASK32
            pos += n
            remaining = total - pos
            more = 0 if pos >= end else 1
            sent_part_crc = part_crc ^ (codec.MASK32 if bad_part else 0)
            sent_archive_crc = archive.crc ^ (codec.MASK32 if bad_archive else 0)
            item = self._item(b"", codec.MSG_FILE_PART)
            if item.encrypt or self.hold:
                # Encrypted, or held back (its trailer is chosen when it leaves): built in layers.
                fields, data_start = codec.file_part_fields(
                    remaining, bytes(data), more, sent_part_crc, sent_archive_crc, order)
                item.body = self.autopatch(codec.MSG_FILE_PART, fields)
                data_start += codec.FRAME_HEADER_SIZE + codec.HEADER_SIZE + len(item.body) - len(fields)
            else:
                trailer = 1 if self.peer_version < 1 else 2
                item.body = None
                item.raw, data_start = codec.file_part_frame(
                    codec.MSG_FILE_PART, self.script.version, remaining, data, more, sent_part_crc,
                    sent_archive_crc, order, item.tokens, trailer, item.frame_order)
            cut_at = None
            if drop is not None and self.archive_sent + n > drop.bytes:
                drop.use()
                keep = max(drop.bytes - self.archive_sent, 0)
                cut_at = data_start + keep
                self.archive_sent += keep
            else:
                self.archive_sent += n
            stall_at = None
            if stall is not None and stall.times != 0 and self.archive_sent >= stall.after:
                # Half of this frame goes out, the rest after the pause.
                stall.use()
                stall_at = data_start + n // 2
            item.cut_at = cut_at
            item.stall_at = stall_at
            item.stall_ms = stall.for_ms if stall_at is not None else None
            item.stall_until = stall.until_file if stall_at is not None else None
            item.note = {"path": path, "offset": pos - n, "length": n, "remaining": remaining, "more": more}
            await self.send(item)
            if more == 0:
                return

    async def _endless_part(self, path: str, start: int, remaining: int) -> None:
        """A part that never ends: chunks of no bytes that say more follows, with what remains as
        it was, one every ENDLESS_PART_CHUNK_S until the connection ends. The server counts as
        busy meanwhile, as during a stream, so its idle limit does not end it either."""
        fields, _ = codec.file_part_fields(remaining, b"", 1, 0, 0, self.script.byte_order)
        body = self.autopatch(codec.MSG_FILE_PART, fields)
        note = {"path": path, "offset": start, "length": 0, "remaining": remaining, "more": 1}
        self.busy += 1
        try:
            while True:
                await self.send_body(codec.MSG_FILE_PART, body, note=note)
                await asyncio.sleep(ENDLESS_PART_CHUNK_S)
        finally:
            self.busy -= 1

    async def _offer_stream(self, path, archive, offset, endless: Optional[Fault]) -> None:
        if endless is not None:
            endless.use()
            size, crc, start = endless.size, 0, 0
        else:
            start = min(offset, archive.size)
            size, crc = archive.size - start, archive.crc
        zero = self.script.fault("stream_size_zero", path)
        if zero is not None:
            zero.use()
            size = 0
        bad = self.script.fault("bad_archive_crc", path)
        if bad is not None:
            bad.use()
            crc ^= codec.MASK32
        self.pending_stream = {"path": path, "archive": archive, "offset": start, "size": size,
                               "endless": endless is not None}
        fields = codec.stream_start_fields(size, crc, self.script.byte_order)
        await self.send_body(codec.MSG_STREAM_START, self.autopatch(codec.MSG_STREAM_START, fields),
                             begins_stream=True, note={"path": path, "size": size})

    async def _on_stream_accept(self, path: str, offset: int) -> None:
        await self._actions("1900")
        stream = self.pending_stream
        if stream is None:
            self.record("error", text="stream accept without a stream start")
            return
        self.pending_stream = None
        if path != stream["path"] or offset != stream["offset"]:
            self.record("stream_mismatch", path=path, offset=offset, announced_path=stream["path"],
                        announced_offset=stream["offset"])
        self.stream_task = self._spawn(self._stream(stream))

    async def _stream(self, stream: dict) -> None:
        """Exactly the announced bytes, raw; every frame owed meanwhile waits until they are out.
        A stalled stream holds the connection open and silent until the peer or the server ends
        it (the idle limit does not apply)."""
        path, size = stream["path"], stream["size"]
        stall = self.script.fault("stall_stream", path)
        drop = self.script.fault("drop_after_bytes", path)
        if stall:
            stall.use()
        self.record("stream_start", path=path, offset=stream["offset"], size=size)
        sent = 0
        while stream["endless"] or sent < size:
            n = STREAM_SLICE if stream["endless"] else min(STREAM_SLICE, size - sent)
            if stall is not None:
                if sent >= stall.after:
                    self.record("stream_stalled", sent=sent)
                    if not await self._stall_ends(stall.for_ms, stall.until_file):
                        return
                    self.record("stream_resumed", sent=sent)
                    stall = None
                    continue
                n = min(n, stall.after - sent)
            if stream["endless"]:
                data = ENDLESS_PATTERN[:n]
            else:
                data = stream["archive"].read(stream["offset"] + sent, n)
            if drop is not None and self.archive_sent + n > drop.bytes:
                drop.use()
                keep = max(drop.bytes - self.archive_sent, 0)
                self.writer.write(data[:keep])
                self.archive_sent += keep
                await self._drain()
                self.record("dropped", after_bytes=self.archive_sent)
                await self.close("dropped by script")
                return
            self.writer.write(data)
            self.tx.add(n)
            sent += n
            self.archive_sent += n
            await self._drain()
        self.record("stream_end", path=path, sent=sent)
        await self.release("stream")


# ---------------------------------------------------------------------------------------------
# The server

class PatchServer:
    """Serves one content folder; listens on 127.0.0.1 and an ephemeral port unless told
    otherwise. Runs its event loop on its own thread after start()."""

    def __init__(self, root: Optional[str] = None, script=None, host: str = "127.0.0.1",
                 port: int = 0, events_path: Optional[str] = None):
        if isinstance(script, str):
            with open(script) as f:
                script = json.load(f)
        self.script = script if isinstance(script, Script) else Script(script)
        self.content = content_mod.Content(root)
        for path, spec in self.script.archives.items():
            self.content.extra_archives[path] = archive_from_spec(path, spec)
        self.host = host
        self.port = port
        self._events: List[dict] = []
        self._cond = threading.Condition()
        self._events_file = open(events_path, "a", buffering=1) if events_path else None
        self._t0 = time.monotonic()
        self._thread: Optional[threading.Thread] = None
        self._loop: Optional[asyncio.AbstractEventLoop] = None
        self._stop: Optional[asyncio.Event] = None
        self._ready = threading.Event()
        self._failure: Optional[BaseException] = None
        self._sessions: List[Session] = []
        self._count = 0

    # -- content -------------------------------------------------------------------------------

    def set_archive(self, path: str, data: bytes) -> None:
        """Serves `data` for `path` on every platform (replaces what the folder holds)."""
        self.content.set_archive(path, data)

    def archive_for(self, path: str, platform: int) -> Optional[content_mod.Archive]:
        try:
            return self.content.archive(path, platform)
        except (OSError, content_mod.ContentError) as e:
            self.record("error", text="archive %s: %s" % (path, e))
            return None

    def archive_size(self, path: str) -> int:
        for platform in (codec.PLATFORM_X11I86, codec.PLATFORM_ANY):
            archive = self.archive_for(path, platform)
            if archive is not None:
                return archive.size
        return 0

    # -- what happened -------------------------------------------------------------------------

    def record(self, event: str, **fields) -> None:
        entry = {"event": event, "t": round(time.monotonic() - self._t0, 4)}
        entry.update(fields)
        with self._cond:
            self._events.append(entry)
            self._cond.notify_all()
            if self._events_file:
                self._events_file.write(json.dumps(entry, sort_keys=True) + "\n")

    def events(self, event: Optional[str] = None, **match) -> List[dict]:
        with self._cond:
            return [e for e in self._events if _matches(e, event, match)]

    def wait_for(self, event: Optional[str] = None, timeout: float = 10.0, since: int = 0,
                 predicate: Optional[Callable[[dict], bool]] = None, **match) -> dict:
        """The first recorded event (from index `since`) that matches; TimeoutError after
        `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self._events[since:]:
                    if _matches(e, event, match) and (predicate is None or predicate(e)):
                        return e
                left = deadline - time.monotonic()
                if left <= 0:
                    tail = self._events[-8:]
                    raise TimeoutError("no %s %s within %.1f s; last events: %s"
                                       % (event, match, timeout, tail))
                self._cond.wait(left)

    # -- running -------------------------------------------------------------------------------

    def start(self, timeout: float = 10.0) -> "PatchServer":
        self._thread = threading.Thread(target=self._thread_main, name="patch-server", daemon=True)
        self._thread.start()
        if not self._ready.wait(timeout):
            raise TimeoutError("patch server did not start within %.1f s" % timeout)
        if self._failure:
            raise self._failure
        return self

    def stop(self, timeout: float = 10.0) -> None:
        if self._loop and self._stop and not self._loop.is_closed():
            try:
                self._loop.call_soon_threadsafe(self._stop.set)
            except RuntimeError:
                pass
        if self._thread:
            self._thread.join(timeout)
            if self._thread.is_alive():
                raise TimeoutError("patch server did not stop within %.1f s" % timeout)
        if self._events_file:
            self._events_file.close()
            self._events_file = None

    def __enter__(self) -> "PatchServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    def _thread_main(self) -> None:
        self._loop = asyncio.new_event_loop()
        try:
            self._loop.run_until_complete(self.serve())
        except BaseException as e:  # reported to start()
            self._failure = e
            self._ready.set()
        finally:
            self._loop.close()

    async def serve(self, on_ready: Optional[Callable[[], None]] = None) -> None:
        self._loop = asyncio.get_running_loop()
        self._stop = asyncio.Event()
        listener = await asyncio.start_server(self._on_client, self.host, self.port)
        self.port = listener.sockets[0].getsockname()[1]
        self.record("listening", host=self.host, port=self.port)
        self._ready.set()
        if on_ready:
            on_ready()
        try:
            await self._stop.wait()
        finally:
            listener.close()
            for session in list(self._sessions):
                await session.close("server stopped")
            pending = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
            for task in pending:
                task.cancel()
            await asyncio.gather(*pending, return_exceptions=True)

    def request_stop(self) -> None:
        if self._stop:
            self._stop.set()

    async def _on_client(self, reader, writer) -> None:
        self._count += 1
        session = Session(self, reader, writer, self._count)
        self._sessions.append(session)
        try:
            await session.run()
        finally:
            self._sessions.remove(session)


def key_digest(key: List[int]) -> str:
    """A fingerprint of an agreed key, for records and tests: the first 16 hex digits of the
    SHA-256 of its four words, little-endian."""
    return hashlib.sha256(struct.pack("<4I", *[k & codec.MASK32 for k in key])).hexdigest()[:16]


def _matches(entry: dict, event: Optional[str], match: dict) -> bool:
    if event is not None and entry.get("event") != event:
        return False
    return all(entry.get(k) == v for k, v in match.items())


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Patch server for the launcher.")
    parser.add_argument("--root", required=True, help="content folder to serve")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port (0: an ephemeral one)")
    parser.add_argument("--script", help="JSON file of scripted behaviour and faults")
    parser.add_argument("--events", help="append what happens, one JSON object a line, to FILE")
    args = parser.parse_args(argv)
    try:
        server = PatchServer(args.root, args.script, args.host, args.port, args.events)
    except (OSError, ValueError, ScriptError, content_mod.ContentError) as e:
        print("patch_server: %s" % e, file=sys.stderr)
        return 2

    async def run() -> None:
        loop = asyncio.get_running_loop()
        for sig in (signal.SIGINT, signal.SIGTERM):
            loop.add_signal_handler(sig, server.request_stop)

        def ready() -> None:
            print("listening %s %d" % (server.host, server.port), flush=True)

        await server.serve(ready)

    try:
        asyncio.run(run())
    except OSError as e:
        print("patch_server: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
