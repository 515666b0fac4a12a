"""The server end to end, driven by the launcher-side client of support.py: validation, part
and stream downloads, both byte orders, old bodies, key agreement with an encrypted answer,
keep-alive, every scripted fault, hostile clients, and the command line."""

import gzip
import io
import json
import os
import select
import signal
import struct
import subprocess
import sys
import tarfile
import threading
import time
import unittest
import zlib

import support
from support import WAIT, PING_LOOKALIKE_FILLER, Client, TempDirTest, hex_bytes

import codec
import make_content
import patch_server

COMPONENTS = ["anims", "meshes_pitch", "textures"]


def file_bytes(root: str, *parts: str) -> bytes:
    with open(os.path.join(root, *parts), "rb") as f:
        return f.read()


def archive_path(root: str, path: str):
    if path == "app":
        return (root, "app", "app_x11i86.tar.gz")
    if path == "viredudi":
        return (root, "skins", "viredudi", "viredudi.tar.gz")
    return (root, "match3d", path, path + ".tar.gz")


def parts_of(client: Client):
    """(remaining, length, more) of every 1500 the client read."""
    out = []
    for _, message in client.frames:
        got = codec.unpack_message(message, client.key)
        if got.system_id is None:
            msg_id, _, r = codec.parse_autopatch(got.body, got.byte_order)
            if msg_id == codec.MSG_FILE_PART:
                remaining = r.u32()
                length = r.u32()
                r.bytes(length)
                out.append((remaining, length, r.u8()))
    return out


def message_id(got: codec.Received) -> int:
    return codec.parse_autopatch(got.body, got.byte_order)[0]


class ServerTest(TempDirTest):
    def client(self, server, **kw) -> Client:
        c = Client(server.port, **kw)
        self.addCleanup(c.close)
        return c

    def root(self) -> str:
        return os.path.join(self.tmp, "content")


class DownloadFlowTest(ServerTest):
    def test_fresh_client_installs_everything_in_parts(self):
        server = self.serve({"part_size": 700, "chunk_size": 256, "reply_tokens": "0102030405060708"})
        c = self.client(server)
        version, records = c.validate([])
        self.assertEqual(version, codec.AUTOPATCH_VERSION)
        self.assertEqual([r.path for r in records], ["app", "viredudi", "match3d"])
        self.assertEqual([ch.path for ch in records[2].children if ch.invalid], COMPONENTS)
        for path in ["app", "viredudi"] + COMPONENTS:
            with self.subTest(path=path):
                data, crc = c.download(path)
                self.assertEqual(data, file_bytes(*archive_path(self.root(), path)))
                self.assertEqual(crc, zlib.crc32(data))
                offsets = [e["offset"] for e in server.events("message", id=1400, path=path)]
                self.assertEqual(offsets, list(range(0, len(data), 700)))
        parts = parts_of(c)
        self.assertFalse([p for p in parts if p[2] == 1 and p[0] == 0],
                         "a chunk with more = 1 must never have remaining = 0")
        self.assertEqual(sum(1 for p in parts if p[0] == 0), 5, "one final chunk per archive")
        # What the server saw: the empty installed list, platform 4, the tokens echoed back.
        request = server.events("message", id=1200)[0]
        self.assertEqual((request["records"], request["byte_order"], request["trailer_status"]),
                         ([], 1, 0))
        asks = server.events("message", id=1400, path="app")
        self.assertEqual({e["platform"] for e in asks}, {4})
        self.assertEqual(asks[0]["tokens"], "00" * 16)
        self.assertEqual({e["tokens"] for e in asks[1:]}, {"00" * 8 + "0102030405060708"})

    def test_stream_mode(self):
        server = self.serve({"mode": "stream"})
        c = self.client(server)
        c.validate([])
        for path in ["app", "textures"]:
            with self.subTest(path=path):
                data, crc = c.download(path)
                self.assertEqual(data, file_bytes(*archive_path(self.root(), path)))
                self.assertEqual(crc, zlib.crc32(data))
                end = server.wait_for("stream_end", path=path, timeout=WAIT)
                self.assertEqual(end["sent"], len(data))
        accepted = server.events("message", id=1900)
        self.assertEqual([(e["path"], e["offset"], e["platform"]) for e in accepted],
                         [("app", 0, 4), ("textures", 0, 4)])

    def test_frames_owed_wait_for_the_end_of_the_stream(self):
        server = self.serve({"mode": "stream"})
        c = self.client(server)
        c.validate([])
        c.ask("app", 0)
        c.send_message(codec.ping_body(1))  # a ping the server must answer, sent before the 1900
        start = c.receive()
        self.assertEqual(message_id(start), codec.MSG_STREAM_START)
        size = codec.parse_autopatch(start.body, 1)[2].u32()
        c.ask("app", 0, reply_to=start, msg_id=codec.MSG_STREAM_ACCEPT)
        self.assertEqual(c.read_exact(size), file_bytes(*archive_path(self.root(), "app")))
        after = c.receive()
        self.assertEqual(after.system_id, codec.MSG_PONG)
        self.assertTrue(server.events("held", id=codec.MSG_PONG))

    def test_offset_at_the_end(self):
        for mode in ("parts", "stream"):
            with self.subTest(mode=mode):
                server = self.serve({"mode": mode})
                c = self.client(server)
                whole = file_bytes(*archive_path(self.root(), "textures"))
                data, crc = c.download("textures", held=whole)
                self.assertEqual((data, crc), (whole, zlib.crc32(whole)))
                if mode == "parts":
                    self.assertEqual(parts_of(c), [(0, 0, 0)])

    def test_list_request(self):
        server = self.serve()
        c = self.client(server)
        c.request(codec.MSG_LIST_REQUEST, b"")
        got = c.receive()
        msg_id, version, r = codec.parse_autopatch(got.body, 1)
        records = codec.read_add_on_list(r, version)
        self.assertEqual((msg_id, [x.path for x in records]), (1100, ["app", "viredudi", "match3d"]))

    def test_archives_given_in_memory(self):
        bomb = make_content.gzip_bomb(1 << 22)
        server = self.serve({"archives": {"bomb": {"gzip_bomb": 1 << 22},
                                          "tiny": {"hex": "1f8b"}},
                             "validation": {"records": [{"path": "bomb"}, {"path": "tiny"}]}})
        server.set_archive("later", b"set through the module")
        c = self.client(server)
        _, records = c.validate([])
        self.assertEqual([(r.path, r.size) for r in records], [("bomb", len(bomb)), ("tiny", 2)])
        self.assertEqual(c.download("bomb")[0], bomb)
        self.assertEqual(c.download("tiny")[0], b"\x1f\x8b")
        self.assertEqual(c.download("later")[0], b"set through the module")

    def test_scripted_tar_archives(self):
        long_name = "d" * 120 + "/deep.txt"
        server = self.serve({"archives": {
            "evil": {"tar_gz": [{"name": "../escape.txt", "text": "out"},
                                {"name": "bin/run", "hex": "2321", "mode": 0o4755}]},
            "long": {"tar_gz": [{"name": long_name, "text": "x"}], "format": "gnu"}}})
        c = self.client(server)
        for path, expected in (("evil", [("../escape.txt", b"out", 0o644), ("bin/run", b"#!", 0o4755)]),
                               ("long", [(long_name, b"x", 0o644)])):
            with self.subTest(path=path):
                data, crc = c.download(path)
                self.assertEqual(crc, zlib.crc32(data))
                with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data))) as tar:
                    self.assertEqual([(m.name, tar.extractfile(m).read(), m.mode) for m in tar],
                                     expected)

    def test_unknown_path_is_a_server_error(self):
        server = self.serve()
        c = self.client(server)
        for path, platform in (("../app", 4), ("nothing", 4), ("app", 1)):
            with self.subTest(path=path, platform=platform):
                c.ask(path, 0, platform)
                self.assertEqual(message_id(c.receive()), codec.MSG_SERVER_ERROR)


class EncodingTest(ServerTest):
    def test_byte_orders(self):
        cases = [  # (server body order, server frame byte, client body order, client frame byte)
            (0, 0, 1, 1), (0, 1, 0, 0), (1, 0, 0, 7), (1, 7, 1, 1),
        ]
        for s_order, s_frame, c_order, c_frame in cases:
            with self.subTest(server=(s_order, s_frame), client=(c_order, c_frame)):
                server = self.serve({"byte_order": s_order, "frame_order": s_frame,
                                     "part_size": 500})
                c = self.client(server, order=c_order, frame_order=c_frame)
                _, records = c.validate([])
                self.assertEqual(len(records), 3)
                data, _ = c.download("app")
                self.assertEqual(data, file_bytes(*archive_path(self.root(), "app")))
                self.assertEqual({f for f, _ in c.frames}, {s_frame})
                self.assertEqual({m[0] for _, m in c.frames}, {s_order})
                asks = server.events("message", id=1400)
                self.assertEqual(asks[0]["byte_order"], c_order)
                # An answer to a 1500 keeps the server's order, as the launcher's does.
                self.assertEqual({e["byte_order"] for e in asks[1:]}, {s_order})
                self.assertEqual({e["frame_order"] for e in asks}, {c_frame})

    def test_old_bodies_without_version_word(self):
        for order in (0, 1):
            with self.subTest(order=order):
                server = self.serve({"version": 1100, "byte_order": order, "part_size": 400})
                c = self.client(server)
                version, records = c.validate([])
                body = codec.unpack_message(c.frames[-1][1]).body
                self.assertEqual(body[2:6], struct.pack("<i" if order == 0 else ">i", 3))
                self.assertLessEqual(version, 1199)
                app = records[0]
                # The old record form: one line, no size, no children, derived flag.
                self.assertEqual((app.path, app.lines, app.size, app.children, app.invalid),
                                 ("app", ["Build 7"], 0, [], 0))
        # Big-endian, the first field's high half reads as the version: parts go through.
        data, crc = c.download("app")
        self.assertEqual(crc, zlib.crc32(data))

    def test_old_little_endian_part_that_would_be_misread(self):
        # Without a version word the receiver takes the low half of `remaining` for a version
        # when it is above 1199; the server refuses to send such a part rather than garble it.
        server = self.serve({"version": 1100, "byte_order": 0, "part_size": 400})
        c = self.client(server)
        c.ask("app", 0)
        event = server.wait_for("error", timeout=WAIT)
        self.assertIn("misread", event["text"])
        self.assertFalse(server.events("sent", id=1500))
        c.send_message(codec.ping_body(1))
        self.assertEqual(c.receive().system_id, codec.MSG_PONG, "the connection stays usable")


class FaultTest(ServerTest):
    def test_resume_after_a_drop(self):
        for mode, held in (("parts", 600), ("stream", 1000)):
            with self.subTest(mode=mode):
                server = self.serve({"mode": mode, "part_size": 600, "chunk_size": 256,
                                     "faults": [{"kind": "drop_after_bytes", "bytes": 1000}]})
                whole = file_bytes(*archive_path(self.root(), "app"))
                first = self.client(server)
                with self.assertRaises((EOFError, ConnectionError)):
                    first.download("app")
                # Parts hold only verified parts; a stream holds every byte received.
                self.assertEqual(bytes(first.archive), whole[:held])
                server.wait_for("disconnect", conn=1, timeout=WAIT)
                second = self.client(server)
                data, crc = second.download("app", held=bytes(first.archive))
                self.assertEqual((data, crc), (whole, zlib.crc32(whole)))
                resumed = server.events("message", conn=2, id=1400)
                self.assertEqual(resumed[0]["offset"], held)

    def test_bad_part_crc_is_asked_for_again(self):
        server = self.serve({"part_size": 500, "faults": [{"kind": "bad_part_crc", "times": 3}]})
        c = self.client(server)
        data, crc = c.download("app")
        self.assertEqual(crc, zlib.crc32(data))
        offsets = [e["offset"] for e in server.events("message", id=1400)]
        self.assertEqual(offsets[:5], [0, 0, 0, 0, 500])

    def test_bad_archive_crc(self):
        for mode in ("parts", "stream"):
            with self.subTest(mode=mode):
                server = self.serve({"mode": mode, "faults": [{"kind": "bad_archive_crc",
                                                              "path": "viredudi"}]})
                c = self.client(server)
                data, crc = c.download("app")
                self.assertEqual(crc, zlib.crc32(data), "the fault is for another path")
                data, crc = c.download("viredudi")
                self.assertEqual(data, file_bytes(*archive_path(self.root(), "viredudi")))
                self.assertNotEqual(crc, zlib.crc32(data))

    def test_parts_from_start_and_empty_parts(self):
        server = self.serve({"part_size": 500, "chunk_size": 500,
                             "faults": [{"kind": "parts_from_start", "times": -1}]})
        whole = file_bytes(*archive_path(self.root(), "app"))
        c = self.client(server)
        for offset in (0, 500, 1000):
            c.ask("app", offset)
            c.receive()
        self.assertEqual(parts_of(c), [(len(whole) - 500, 500, 0)] * 3, "byte 0 whatever was asked")
        self.assertEqual(len(server.events("fault", kind="parts_from_start")), 2)

        server = self.serve({"part_size": 500, "faults": [{"kind": "empty_parts", "times": 2}]})
        c = self.client(server)
        for offset in (500, 500, 500):
            c.ask("app", offset)
            c.receive()
        self.assertEqual(parts_of(c), [(len(whole) - 500, 0, 0)] * 2 + [(len(whole) - 1000, 500, 0)])

    def test_endless_part(self):
        server = self.serve({"part_size": 500, "faults": [{"kind": "endless_part", "times": 1}]})
        whole = file_bytes(*archive_path(self.root(), "app"))
        c = self.client(server)
        c.ask("app", 0)
        c.receive()
        # From above byte 0: chunks of no bytes that never end the part, what remains unchanged.
        c.ask("app", 500)
        for _ in range(5):
            c.receive()
        self.assertEqual(parts_of(c), [(len(whole) - 500, 500, 0)] + [(len(whole) - 500, 0, 1)] * 5)
        self.assertEqual(len(server.events("fault", kind="endless_part")), 1)

    def start_stream(self, script, path="app"):
        server = self.serve(script)
        c = self.client(server)
        c.ask(path, 0)
        start = c.receive()
        self.assertEqual(message_id(start), codec.MSG_STREAM_START)
        size, crc = struct.unpack(">II", start.body[4:12])
        c.ask(path, 0, reply_to=start, msg_id=codec.MSG_STREAM_ACCEPT)
        return server, c, size, crc

    def test_stalled_stream(self):
        server, c, size, _ = self.start_stream(
            {"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100}]})
        whole = file_bytes(*archive_path(self.root(), "app"))
        self.assertEqual(size, len(whole))
        self.assertEqual(c.read_exact(100), whole[:100])
        c.send_message(codec.ping_body(1))
        self.assertTrue(c.nothing_within(0.5), "a stalled stream sends nothing, not even a pong")
        server.wait_for("held", id=codec.MSG_PONG, timeout=WAIT)
        server.stop()
        self.assertTrue(c.at_eof())

    def test_stalled_stream_resumes(self):
        server, c, size, _ = self.start_stream(
            {"mode": "stream", "faults": [{"kind": "stall_stream", "after": 100, "for_ms": 300}]})
        whole = file_bytes(*archive_path(self.root(), "app"))
        self.assertEqual(c.read_exact(100), whole[:100])
        server.wait_for("stream_stalled", timeout=WAIT)
        self.assertEqual(c.read_exact(size - 100), whole[100:], "the rest follows the pause")
        self.assertEqual([e["sent"] for e in server.events("stream_resumed")], [100])
        server.wait_for("stream_end", timeout=WAIT)
        server.stop()

    def test_a_stall_ends_once_its_file_exists(self):
        for mode, kind, event in (("parts", "stall_part", "part"), ("stream", "stall_stream", "stream")):
            with self.subTest(mode=mode):
                go = os.path.join(self.tmp, mode + ".go")
                server = self.serve({"mode": mode, "part_size": 600, "chunk_size": 256,
                                     "faults": [{"kind": kind, "after": 300, "until_file": go}]})
                whole = file_bytes(*archive_path(self.root(), "app"))
                c = self.client(server)
                got = {}
                fetch = threading.Thread(target=lambda: got.update(result=c.download("app")))
                fetch.start()
                server.wait_for(event + "_stalled", timeout=WAIT)
                fetch.join(0.3)
                self.assertTrue(fetch.is_alive(), "the stall ended without its file")
                open(go, "w").close()
                fetch.join(WAIT)
                self.assertFalse(fetch.is_alive(), "the stall outlived its file")
                self.assertEqual(got.get("result"), (whole, zlib.crc32(whole)))
                self.assertEqual(len(server.events(event + "_resumed")), 1)

    def test_stream_size_zero(self):
        server, c, size, crc = self.start_stream(
            {"mode": "stream", "faults": [{"kind": "stream_size_zero"}]})
        self.assertEqual((size, crc), (0, zlib.crc32(file_bytes(*archive_path(self.root(), "app")))))
        c.send_message(codec.ping_body(1))
        self.assertEqual(c.receive().system_id, codec.MSG_PONG, "no raw byte before the pong")

    def test_endless_stream(self):
        server, c, size, crc = self.start_stream(
            {"faults": [{"kind": "endless_stream"}]}, path="not_even_known")
        self.assertEqual(size, 0xFFFFFFFF)
        data = c.read_exact(3 << 20)
        self.assertEqual(data[:512], bytes(range(256)) * 2)
        c.close()
        server.wait_for("disconnect", timeout=WAIT)


class ScriptedMessageTest(ServerTest):
    def after_validation(self, send: dict, **script):
        server = self.serve(dict(actions=[{"on": "after_1300", "send": send}], **script))
        c = self.client(server)
        c.validate([])
        return server, c

    def test_unsolicited_and_unknown_messages(self):
        crc = zlib.crc32(b"abc")
        cases = [  # (send, expected id, check of the fields, why)
            ({"id": 1600}, 1600, lambda r: r.remaining == 0, "an unknown id"),
            ({"id": 1100, "records": "content"}, 1100,
             lambda r: len(codec.read_add_on_list(r, 1620)) == 3, "an unasked list"),
            ({"id": 1300, "records": []}, 1300, lambda r: r.i32() == 0, "a second validation answer"),
            ({"id": 1500, "fields": [["u32", 0], ["u32", 3], ["hex", "616263"], ["u8", 0],
                                     ["u32", crc], ["u32", crc]]}, 1500,
             lambda r: (r.u32(), r.text(), r.u8(), r.u32(), r.u32()) == (0, b"abc", 0, crc, crc),
             "a part nobody asked for"),
        ]
        for send, msg_id, check, why in cases:
            with self.subTest(why):
                _, c = self.after_validation(send)
                got = c.receive()
                read_id, _, r = codec.parse_autopatch(got.body, got.byte_order)
                self.assertEqual(read_id, msg_id)
                self.assertTrue(check(r))

    def test_an_action_waits_for_its_file_and_the_part_follows_it(self):
        # Both leave together once the file exists: a client reads them in one go.
        go = os.path.join(self.tmp, "go")
        server = self.serve({"actions": [{"on": "1400", "until_file": go, "send": {"id": 1600}}]})
        whole = file_bytes(*archive_path(self.root(), "app"))
        c = self.client(server)
        c.ask("app", 0)
        server.wait_for("action_waiting", timeout=WAIT)
        self.assertTrue(c.nothing_within(0.3), "nothing leaves before the file exists")
        open(go, "w").close()
        self.assertEqual(message_id(c.receive()), 1600)
        chunks, _ = c.read_part()
        self.assertEqual(b"".join(chunk[1] for chunk in chunks), whole, "the part follows it whole")
        self.assertEqual(chunks[-1][0], 0)

    def test_unknown_id_in_place_of_the_answer(self):
        server = self.serve({"actions": [{"on": "1200", "replace": True, "send": {"id": 1600}}]})
        c = self.client(server)
        c.request(codec.MSG_VALIDATION_REQUEST, codec.list_fields([], 1620, 1))
        self.assertEqual(message_id(c.receive()), 1600)
        self.assertTrue(c.nothing_within(0.3), "no 1300 follows")

    def test_header_tokens_and_trailers(self):
        cases = [  # (send options, check on the raw message, why)
            ({"echoed_token": "00000001"}, lambda m: m[9:13] == b"\x00\x00\x00\x01",
             "a non-zero echoed callback token"),
            ({"tokens": "11" * 16}, lambda m: m[1:17] == b"\x11" * 16, "all four tokens"),
            ({"trailer": 2}, lambda m: codec.remove_trailer(m).version == 2, "a version-2 trailer"),
            ({"bad_crc": True}, lambda m: codec.remove_trailer(m).status == codec.TRAILER_BAD_CRC,
             "a wrong CRC"),
            ({"byte_order": 0}, lambda m: m[0] == 0 and m[17:19] == b"\x40\x06", "little-endian"),
        ]
        for options, check, why in cases:
            with self.subTest(why):
                send = dict(id=1600, **options)
                _, c = self.after_validation(send)
                c.receive()
                self.assertTrue(check(c.frames[-1][1]))

    def test_hostile_validation_answers(self):
        record = {"path": "x", "version": 1}
        w = codec.Writer(1)
        codec.write_add_on(w, patch_server.record_from_dict(record, lambda p: 0), 1620)
        one = w.getvalue()
        cases = [  # (fields, expected body after id and version, why)
            ([["u32", 1001], ["repeat", 1001, [["record", record]]]],
             struct.pack(">I", 1001) + one * 1001, "1001 records"),
            ([["i32", -1]], hex_bytes("ffffffff"), "a negative count"),
            ([["u32", 5000]], hex_bytes("00001388"), "a count far beyond the records"),
            ([["u32", 1], ["u16", 0], ["u16", 1], ["u16", 1], ["u8", 1], ["u32", 100000],
              ["hex", "6162"]], hex_bytes("00000001 0000 0001 0001 01 000186a0 6162"),
             "a text longer than the message"),
        ]
        for fields, expected, why in cases:
            with self.subTest(why):
                server = self.serve({"validation": {"fields": fields}})
                c = self.client(server)
                c.request(codec.MSG_VALIDATION_REQUEST, codec.list_fields([], 1620, 1))
                got = c.receive()
                self.assertEqual(got.body[:4], hex_bytes("0514 0654"))
                self.assertEqual(got.body[4:], expected)

    def test_bad_frames(self):
        for send, length in (({"frame_length": 17, "payload_hex": "00" * 17}, 17),
                             ({"frame_length": 0xA00000}, 0xA00000),
                             ({"raw_hex": "00 00000020"}, 0x20000000)):
            with self.subTest(length=length):
                _, c = self.after_validation(send)
                _, got_length, _ = c.read_frame()
                self.assertEqual(got_length, length)


class HandshakeTest(ServerTest):
    def test_encrypted_validation_answer(self):
        for order in (0, 1):
            with self.subTest(order=order):
                server = self.serve({"byte_order": order, "handshake": {"encrypt": [1300]}})
                c = self.client(server)
                c.agree()
                done = server.wait_for("handshake_done", timeout=WAIT)
                _, records = c.validate([])
                self.assertEqual([r.path for r in records], ["app", "viredudi", "match3d"])
                request = codec.unpack_message(c.frames[0][1])
                self.assertEqual((request.system_id, request.trailer.version),
                                 (codec.MSG_HANDSHAKE_REQUEST, 1))
                answer = codec.unpack_message(c.frames[1][1], c.key)
                self.assertEqual((answer.trailer.version, answer.trailer.encrypted), (2, 1))
                self.assertEqual(done["key_digest"], patch_server.key_digest(c.key))
                self.assertNotIn("key", done)
                self.assertLessEqual(c.server_prime, codec.DH_PRIME_LIMIT)
                self.assertEqual(server.events("message", id=30110)[0]["byte_order"], order)
                self.assertFalse(server.events("held", id=1300))
                # After the agreement the client writes version-2 trailers; the server reads them.
                data, crc = c.download("textures")
                self.assertEqual(crc, zlib.crc32(data))
                self.assertEqual({(e["trailer"], e["trailer_status"])
                                  for e in server.events("message", id=1400)}, {(2, 0)})

    def test_answers_held_during_the_agreement_leave_in_clear(self):
        # A held message does not keep its wish to be encrypted: once the key is agreed it
        # leaves in clear, behind the agreement, with the version-2 trailer of the peer.
        server = self.serve({"handshake": {"encrypt": [1300]}})
        c = self.client(server)
        version, records = c.validate([])  # sent before the client has seen the 30100
        self.assertEqual([r.path for r in records], ["app", "viredudi", "match3d"])
        self.assertTrue(server.events("held", id=1300), "held until the key is agreed")
        answer = codec.unpack_message(c.frames[1][1])
        self.assertEqual((message_id(answer), answer.trailer.version, answer.trailer.encrypted),
                         (1300, 2, 0))
        self.assertFalse(server.wait_for("sent", id=1300, timeout=WAIT)["encrypted"])
        # What is answered after the agreement is encrypted as the script asks.
        c.validate([])
        later = codec.unpack_message(c.frames[-1][1], c.key)
        self.assertEqual((message_id(later), later.trailer.version, later.trailer.encrypted),
                         (1300, 2, 1))

    def test_ciphertext_that_reads_as_a_ping(self):
        server = self.serve({"handshake": {"private": [0, 0, 0, 0], "encrypt": [1300],
                                           "filler": PING_LOOKALIKE_FILLER},
                             "validation": {"records": []}})
        c = self.client(server)
        c.agree()
        server.wait_for("handshake_done", timeout=WAIT)
        version, records = c.validate([])
        self.assertEqual((version, records), (1620, []))
        raw = c.frames[-1][1]
        self.assertEqual(raw[17:19], b"\x75\x30")
        self.assertEqual(codec.remove_trailer(raw).encrypted, 1)
        self.assertEqual(c.key, support.ZERO_KEY)

    def test_given_up_after_five_seconds(self):
        server = self.serve({"handshake": {"encrypt": [1300]}})
        c = self.client(server)
        c.request(codec.MSG_VALIDATION_REQUEST, codec.list_fields([], 1620, 1))
        _, _, request = c.read_frame()
        self.assertEqual(codec.unpack_message(request).system_id, codec.MSG_HANDSHAKE_REQUEST)
        started = time.monotonic()
        _, _, message = c.read_frame()  # no answer from the client
        self.assertGreaterEqual(time.monotonic() - started, 4.0)
        got = codec.unpack_message(message)
        self.assertEqual((message_id(got), got.trailer.version, got.trailer.encrypted), (1300, 1, 0))


class ConnectionTest(ServerTest):
    def test_ping_pong_and_idle_limit(self):
        server = self.serve({"ping_interval_ms": 100, "idle_timeout_ms": 700})
        c = self.client(server)
        c.send_message(codec.ping_body(1))
        pong = c.receive()
        self.assertEqual(pong.system_id, codec.MSG_PONG)
        r = codec.Reader(pong.body, 1)
        r.u16()
        self.assertGreaterEqual(r.f64(), 0.0)
        self.assertGreaterEqual(r.f64(), 0.0)
        self.assertEqual(c.receive(skip_pings=False).system_id, codec.MSG_PING)
        c.send_message(codec.pong_body(1, 1.5, 2.5))
        pong_seen = server.wait_for("message", id=codec.MSG_PONG, timeout=WAIT)
        self.assertEqual((pong_seen["receive_kbps"], pong_seen["send_kbps"]), (1.5, 2.5))
        self.assertTrue(c.at_eof(), "a silent client is dropped")
        server.wait_for("idle_timeout", timeout=WAIT)

    def test_hostile_client_messages(self):
        deep = codec.AddOn(path="leaf")
        for _ in range(codec.MAX_RECORD_DEPTH):
            deep = codec.AddOn(path="n", children=[deep])
        one = codec.list_fields([codec.AddOn(path="x")], 1620, 1)
        cases = [  # (1200 fields, why)
            (struct.pack(">i", 1001) + one[4:] * 1001, "1001 records"),
            (codec.list_fields([deep], 1620, 1), "a tree deeper than the walk"),
            (one[:4] + one[4:11] + hex_bytes("7fffffff") + one[15:], "a text beyond the message"),
            (one[:-3], "a record cut short"),
        ]
        server = self.serve()
        c = self.client(server)
        for fields, why in cases:
            with self.subTest(why):
                before = len(server.events())
                c.request(codec.MSG_VALIDATION_REQUEST, fields)
                event = server.wait_for("message", id=1200, since=before, timeout=WAIT)
                self.assertIn("error", event)
        c.send_message(codec.ping_body(1))
        self.assertEqual(c.receive().system_id, codec.MSG_PONG, "the connection stays usable")
        self.assertFalse(server.events("sent", id=1300), "no answer to a broken request")

    def test_client_frames_checked(self):
        for header in ("01 00000011", "01 00A00000", "00 00000020"):
            with self.subTest(header=header):
                server = self.serve()
                c = self.client(server)
                c.sock.sendall(hex_bytes(header))
                self.assertTrue(c.at_eof())
                self.assertTrue(server.wait_for("bad_frame", timeout=WAIT))

    def test_client_trailer_faults_recorded(self):
        server = self.serve()
        c = self.client(server)
        message = codec.pack_message(codec.autopatch_body(1000, 1620, 1, b""))
        bad = message[:-1] + bytes([message[-1] ^ 1])
        c.sock.sendall(codec.encode_frame(bad))
        self.assertEqual(message_id(c.receive()), codec.MSG_LIST, "processed all the same")
        event = server.events("message", id=1000)[0]
        self.assertEqual(event["trailer_status"], codec.TRAILER_BAD_CRC)
        c.sock.sendall(codec.encode_frame(b"\x05" + bytes(16) + b"\x03\xe8" + b"\x01" + bytes(4)))
        self.assertIn("error", server.wait_for("message", predicate=lambda e: "error" in e,
                                               timeout=WAIT))


class ScriptTest(TempDirTest):
    def test_script_errors(self):
        cases = [
            {"mode": "carrier pigeon"},
            {"no_such_key": 1},
            {"faults": [{"kind": "gremlins"}]},
            {"faults": [{"kind": "drop_after_bytes", "bytes": -1}]},
            {"faults": [{"kind": "stall_part", "until_file": ""}]},
            {"faults": [{"kind": "stall_stream", "until_file": 3}]},
            {"actions": [{"on": "never", "send": {"id": 1}}]},
            {"actions": [{"on": "1400", "until_file": "", "send": {"id": 1}}]},
            {"handshake": {"prime": 65521}},
            {"handshake": {"private": [1, 2, 3, 1000]}},
            {"chunk_size": 0},
            {"reply_tokens": "0102"},
            {"validation": {"records": [], "fields": []}},
            {"archives": {"x": {"tar_gz": [{"text": "no name"}]}}},
            {"archives": {"x": {"tar_gz": [], "format": "zip"}}},
            {"archives": {"x": {"hex": "00", "file": "/dev/null"}}},
        ]
        for script in cases:
            with self.subTest(script=script):
                with self.assertRaises(patch_server.ScriptError):
                    patch_server.PatchServer(None, script)


class CommandLineTest(TempDirTest):
    SERVER = os.path.join(os.path.dirname(support.HERE), "patch_server.py")

    def run_server(self, *args):
        proc = subprocess.Popen([sys.executable, self.SERVER] + list(args), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.finish, proc)
        return proc

    @staticmethod
    def finish(proc) -> None:
        if proc.poll() is None:
            proc.kill()
        proc.communicate(timeout=WAIT)

    def test_serves_and_stops_on_sigterm(self):
        script = os.path.join(self.tmp, "script.json")
        with open(script, "w") as f:
            json.dump({"mode": "stream"}, f)
        events = os.path.join(self.tmp, "events.jsonl")
        proc = self.run_server("--root", self.content(), "--script", script, "--events", events)
        ready, _, _ = select.select([proc.stdout], [], [], WAIT)
        self.assertTrue(ready, "no first line within %s s" % WAIT)
        word, host, port = proc.stdout.readline().split()
        self.assertEqual((word, host), ("listening", "127.0.0.1"))
        c = Client(int(port))
        try:
            data, crc = c.download("app")
            self.assertEqual(crc, zlib.crc32(data))
        finally:
            c.close()
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(WAIT), 0)
        with open(events) as f:
            kinds = [json.loads(line)["event"] for line in f]
        self.assertIn("stream_end", kinds)

    def test_bad_arguments(self):
        bad_script = os.path.join(self.tmp, "bad.json")
        with open(bad_script, "w") as f:
            json.dump({"mode": "nope"}, f)
        for args, text in ((["--root", os.path.join(self.tmp, "missing")], "does not exist"),
                           (["--root", self.tmp, "--script", bad_script], "mode")):
            with self.subTest(args=args):
                proc = self.run_server(*args)
                _, err = proc.communicate(timeout=WAIT)
                self.assertEqual(proc.returncode, 2)
                self.assertIn(text, err)


if __name__ == "__main__":
    unittest.main()
