"""The codec against the protocol text: golden frames, both byte orders, trailers, the sampled
CRC, XXTEA and the encrypted body layout, the key-agreement arithmetic and add-on records."""

import os
import random
import shutil
import struct
import subprocess
import unittest
import zlib

import support  # noqa: F401  (import path)
from support import PING_LOOKALIKE_FILLER, ZERO_KEY, TempDirTest, hex_bytes

import codec


class FrameTest(unittest.TestCase):
    PING = "01 00000018 | 01 00000000 00000000 00000000 00000000 | 7530 | 01 F3EA26AA"

    def test_ping_vector_both_ways(self):
        golden = hex_bytes(self.PING)
        self.assertEqual(codec.encode_frame(codec.pack_message(codec.ping_body(1))), golden)
        message = golden[5:]
        self.assertEqual(codec.frame_length(golden[:5]), len(message))
        got = codec.unpack_message(message)
        self.assertEqual(got.system_id, codec.MSG_PING)
        self.assertEqual((got.trailer.status, got.trailer.version), (codec.TRAILER_OK, 1))
        self.assertEqual(got.body, b"\x75\x30")

    def test_frame_length_byte_order(self):
        cases = [  # (frame header, length, accepted, why)
            ("01 00000020", 32, True, "F=1: big-endian"),
            ("00 00000020", 536870912, False, "F=0: the same bytes little-endian"),
            ("00 20000000", 32, True, "F=0: little-endian"),
            ("07 20000000", 32, True, "any F other than 1 is little-endian"),
            ("01 00000011", 17, False, "below 18"),
            ("01 00000012", 18, True, "18 is the least"),
            ("01 009FFFFF", 0x9FFFFF, True, "the largest"),
            ("01 00A00000", 0xA00000, False, "one past the largest"),
        ]
        for header, length, ok, why in cases:
            with self.subTest(why):
                self.assertEqual(codec.frame_length(hex_bytes(header)), length)
                self.assertEqual(codec.frame_length_ok(length), ok)

    def test_little_endian_frame_written(self):
        self.assertEqual(codec.encode_frame(b"x" * 32, 0)[:5], hex_bytes("00 20000000"))


class CrcTest(unittest.TestCase):
    def test_only_sampled_bytes_count(self):
        message = bytes(range(80))
        base = codec.sample_crc(message)
        for offset in range(80):
            changed = bytearray(message)
            changed[offset] ^= 0xFF
            sampled = offset >= 17 and (offset - 17) % 5 == 0 and offset <= 62
            with self.subTest(offset=offset):
                self.assertEqual(codec.sample_crc(bytes(changed)) != base, sampled)

    def test_short_messages(self):
        self.assertEqual(codec.sample_crc(bytes(17)), 0)
        # 18 bytes: byte 17 and nine zeros.
        self.assertEqual(codec.sample_crc(bytes(17) + b"\x42"), zlib.crc32(b"\x42" + bytes(9)))
        # A 22-byte message with a version-1 trailer (no body) carries CRC 0.
        self.assertEqual(codec.append_trailer(bytes(17), 1, 1)[-4:], bytes(4))


class TrailerTest(unittest.TestCase):
    def test_round_trip_both_orders_and_versions(self):
        body = struct.pack(">H", 1600) + b"payload bytes"
        for order in (0, 1):
            for version, size in ((1, 5), (2, 6)):
                with self.subTest(order=order, version=version):
                    plain = codec.make_header(order) + body
                    message = codec.append_trailer(plain, order, version)
                    self.assertEqual(len(message), len(plain) + size)
                    crc = struct.unpack("<I" if order == 0 else ">I", message[-4:])[0]
                    self.assertEqual(crc, codec.sample_crc(plain))
                    t = codec.remove_trailer(message)
                    self.assertEqual((t.status, t.version, t.message), (codec.TRAILER_OK, version, plain))

    def test_failures(self):
        body = codec.make_header(1) + b"\x06\x40abcdefgh"
        good1 = codec.append_trailer(body, 1, 1)
        good2 = codec.append_trailer(body, 1, 2)
        bad_crc = good1[:-1] + bytes([good1[-1] ^ 1])
        version0 = good1[:-5] + b"\x00" + good1[-4:]
        version7 = body + b"\x00\x07" + good2[-4:]
        flag2 = body + b"\x02\x02" + good2[-4:]
        cases = [  # (message, status, what stays, why)
            (bytes(21), codec.TRAILER_TOO_SHORT, bytes(21), "under 22 bytes"),
            (version0, codec.TRAILER_BAD_VERSION, body, "version byte 0 is stripped"),
            (bad_crc, codec.TRAILER_BAD_CRC, body, "CRC mismatch is stripped"),
            (version7, codec.TRAILER_OK, body, "version 7 reads as a 6-byte trailer"),
            (flag2, codec.TRAILER_BAD_FLAG, flag2, "flag 2 leaves the trailer in place"),
        ]
        for message, status, rest, why in cases:
            with self.subTest(why):
                t = codec.remove_trailer(message)
                self.assertEqual(t.status, status)
                self.assertEqual(t.message, rest)


class XxteaTest(TempDirTest):
    REFERENCE_C = r"""
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#define DELTA 0x9e3779b9
#define MX (((z>>5^y<<2) + (y>>3^z<<4)) ^ ((sum^y) + (key[(p&3)^e] ^ z)))
static void btea(uint32_t *v, int n, uint32_t const key[4]) {
  uint32_t y, z, sum; unsigned p, rounds, e;
  if (n > 1) {
    rounds = 6 + 52/n; sum = 0; z = v[n-1];
    do { sum += DELTA; e = (sum >> 2) & 3;
      for (p=0; p<n-1; p++) { y = v[p+1]; z = v[p] += MX; }
      y = v[0]; z = v[n-1] += MX; } while (--rounds);
  } else if (n < -1) {
    n = -n; rounds = 6 + 52/n; sum = rounds*DELTA; y = v[0];
    do { e = (sum >> 2) & 3;
      for (p=n-1; p>0; p--) { z = v[p-1]; y = v[p] -= MX; }
      z = v[n-1]; y = v[0] -= MX; sum -= DELTA; } while (--rounds);
  }
}
int main(int argc, char** argv) {
  uint32_t key[4], v[64]; int n = argc - 6;
  for (int i = 0; i < 4; i++) key[i] = strtoul(argv[2 + i], 0, 16);
  for (int i = 0; i < n; i++) v[i] = strtoul(argv[6 + i], 0, 16);
  btea(v, argv[1][0] == 'e' ? n : -n, key);
  for (int i = 0; i < n; i++) printf("%08x\n", v[i]);
  return 0;
}
"""

    def reference(self):
        cc = shutil.which("cc") or shutil.which("gcc")
        if cc is None:
            self.skipTest("no C compiler for the reference cipher")
        src = os.path.join(self.tmp, "btea.c")
        exe = os.path.join(self.tmp, "btea")
        with open(src, "w") as f:
            f.write(self.REFERENCE_C)
        subprocess.run([cc, "-O1", "-o", exe, src], check=True, timeout=60)

        def run(mode, words, key):
            out = subprocess.run([exe, mode] + ["%x" % k for k in key] + ["%x" % w for w in words],
                                 check=True, capture_output=True, text=True, timeout=60).stdout
            return [int(x, 16) for x in out.split()]
        return run

    def test_matches_the_published_algorithm(self):
        # The published C code runs on native 32-bit words; ours must wrap the same way.
        run = self.reference()
        rng = random.Random(7)
        for n in (2, 3, 16, 33):
            words = [rng.getrandbits(32) for _ in range(n)]
            key = [rng.getrandbits(32) for _ in range(4)]
            with self.subTest(n=n):
                encoded = codec.xxtea_encode(words, key)
                self.assertEqual(encoded, run("e", words, key))
                self.assertEqual(codec.xxtea_decode(encoded, key), words)
                self.assertEqual(run("d", encoded, key), words)

    def test_fewer_than_two_words_fail(self):
        for words in ([], [1]):
            with self.assertRaises(ValueError):
                codec.xxtea_encode(words, ZERO_KEY)


class EncryptedBodyTest(unittest.TestCase):
    def test_layout(self):
        key = [0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210]
        for b, total, p in ((1, 134, 63), (64, 134, 0), (65, 262, 63), (8, 134, 56)):
            with self.subTest(body=b):
                body = bytes(range(b))
                wire = codec.encrypt_body(body, key)
                c = b + p
                self.assertEqual(len(wire), total)
                self.assertEqual(len(wire), 2 * c + 6)
                self.assertEqual(wire[c], p)  # the filler count, right after the cipher block
                self.assertEqual(total // 8 * 4, c)  # the receiver finds it at 4 * (m / 8)
                self.assertEqual(codec.decrypt_body(wire, key), body)

    def test_decrypt_refuses_malformed(self):
        with self.assertRaises(codec.ProtocolError):
            codec.decrypt_body(bytes(15), ZERO_KEY)  # one word: XXTEA needs two
        wire = bytearray(codec.encrypt_body(b"abc", ZERO_KEY))
        wire[64] = 64  # all 64 bytes named filler: no body left
        with self.assertRaises(codec.ProtocolError):
            codec.decrypt_body(bytes(wire), ZERO_KEY)

    def test_encrypted_message_round_trip(self):
        body = codec.autopatch_body(1300, 1620, 0, codec.list_fields([], 1620, 0))
        message = codec.pack_message(body, 0, bytes(16), 1, ZERO_KEY)
        got = codec.unpack_message(message, ZERO_KEY)
        self.assertEqual((got.trailer.version, got.trailer.encrypted), (2, 1))
        self.assertEqual(got.body, body)
        with self.assertRaises(codec.ProtocolError):
            codec.unpack_message(message)  # encrypted, and no key agreed

    def test_ciphertext_looking_like_a_ping_is_no_system_message(self):
        body = codec.autopatch_body(1300, 1620, 1, codec.list_fields([], 1620, 1))
        filler = bytes.fromhex(PING_LOOKALIKE_FILLER)
        message = codec.pack_message(body, 1, bytes(16), 2, ZERO_KEY, filler)
        self.assertEqual(message[17:19], b"\x75\x30")
        got = codec.unpack_message(message, ZERO_KEY)
        self.assertIsNone(got.system_id)
        self.assertEqual(got.body, body)
        # The same bytes under a trailer without the encrypted flag would be a ping.
        clear = codec.append_trailer(message[:-6], 1, 2, encrypted=0)
        self.assertEqual(codec.system_message_id(clear), codec.MSG_PING)


class KeyAgreementTest(unittest.TestCase):
    def test_worked_examples(self):
        self.assertEqual(codec.dh_power(3, 4, 7), 4)  # 3, 2, 6, 4
        self.assertEqual(codec.dh_power(12345, 0, 46337), 1)
        self.assertEqual(codec.dh_power(12345, -3, 46337), 1)
        self.assertEqual(codec.dh_public_key([], 7, 3), [])

    def test_every_table_entry_agrees(self):
        rng = random.Random(30)
        for i, prime in enumerate(codec.DH_PRIMES):
            self.assertLessEqual(prime, codec.DH_PRIME_LIMIT)
            self.assertTrue(all(prime % d for d in range(2, int(prime ** 0.5) + 1)), prime)
            for row in codec.DH_BASES:
                base = row[i]
                for _ in range(5):
                    a = [rng.randrange(1000) for _ in range(4)]
                    b = [rng.randrange(1000) for _ in range(4)]
                    shared_a = codec.dh_shared_key(a, codec.dh_public_key(b, prime, base), prime)
                    shared_b = codec.dh_shared_key(b, codec.dh_public_key(a, prime, base), prime)
                    self.assertEqual(shared_a, shared_b)
                    self.assertEqual(shared_a, [pow(base, x * y, prime) for x, y in zip(a, b)])

    def test_larger_primes_break_agreement(self):
        # Why the table stops at 46340: past it the wrapping product differs from the true one.
        prime, base = 65521, 40000
        differ = 0
        for x in range(1, 200):
            if codec.dh_power(base, x, prime) != pow(base, x, prime):
                differ += 1
        self.assertGreater(differ, 0)


class RecordTest(unittest.TestCase):
    def sample(self) -> codec.AddOn:
        child = codec.AddOn(type=1, version=3, min_version=2, path="anims", title="Anims",
                            lines=["one"], size=77, invalid=1)
        return codec.AddOn(type=1, version=9, min_version=8, enabled=1, path="match3d",
                           title="3D", lines=["a", "b"], logo=codec.Image(2, 1, [0xFF010203, 7]),
                           size=1234, children=[child], invalid=0)

    def round_trip(self, rec, version, order=1):
        w = codec.Writer(order)
        codec.write_add_on(w, rec, version)
        r = codec.Reader(w.getvalue(), order)
        out = codec.read_add_on(r, version)
        self.assertEqual(r.remaining, 0)
        return out

    def test_forms_by_version(self):
        rec = self.sample()
        for order in (0, 1):
            with self.subTest(order=order):
                self.assertEqual(self.round_trip(rec, 1620, order), rec)
        old = self.round_trip(rec, 1199)
        self.assertEqual((old.lines, old.size, old.children, old.invalid), (["a"], 0, [], 0))
        v1300 = self.round_trip(rec, 1300)
        self.assertEqual((v1300.size, v1300.children), (1234, []))
        v1600 = self.round_trip(rec, 1600)
        # Without the invalid byte it is derived: version 3 with minimum 2 is valid.
        self.assertEqual((v1600.children[0].invalid, v1600.invalid), (0, 0))

    def test_derived_invalid_flag(self):
        for version, minimum, invalid in ((0, 0, 1), (5, 6, 1), (5, 5, 0), (6, 5, 0)):
            with self.subTest(version=version, minimum=minimum):
                rec = codec.AddOn(version=version, min_version=minimum, path="p")
                self.assertEqual(self.round_trip(rec, 1199).invalid, invalid)

    def encoded(self, rec, version=1620) -> bytes:
        w = codec.Writer(1)
        codec.write_add_on(w, rec, version)
        return w.getvalue()

    def test_a_version_past_16_bits_is_refused_never_cut(self):
        # Cut to 16 bits, 65536 would reach the launcher as 0, no version at all.
        for rec in (codec.AddOn(path="p", version=65536, min_version=1),
                    codec.AddOn(path="p", version=1, min_version=-1),
                    codec.AddOn(path="p", children=[codec.AddOn(path="c", version=70000, min_version=1)])):
            with self.subTest(rec=rec.to_dict()), self.assertRaises(ValueError):
                self.encoded(rec)

    def test_limits(self):
        leaf = codec.AddOn(path="c")
        many = codec.AddOn(path="p", children=[leaf] * 1000)
        self.assertEqual(len(self.round_trip(many, 1620).children), 1000)
        too_many = self.encoded(codec.AddOn(path="p", children=[leaf] * 1001))
        lines_ok = codec.AddOn(path="p", lines=["x"] * 256)
        self.assertEqual(len(self.round_trip(lines_ok, 1620).lines), 256)
        deep = leaf
        for _ in range(codec.MAX_RECORD_DEPTH):
            deep = codec.AddOn(path="n", children=[deep])
        plain = self.encoded(codec.AddOn(path="p"))
        # type, version, min, enabled, path "p", title "", lines, logo, size, children, invalid
        children_at = 2 + 2 + 2 + 1 + 5 + 4 + 2 + 5 + 4
        cases = [  # (bytes, why)
            (too_many, "1001 children"),
            (self.encoded(codec.AddOn(path="p", lines=["x"] * 257)), "257 lines"),
            (b"\x00\x03" + plain[2:], "type 3"),
            (plain[:7] + b"\x00\x00\x10\x00" + plain[11:], "path longer than the message"),
            (plain[:children_at] + b"\x7f\xff\xff\xff" + plain[children_at + 4:],
             "child count far beyond the message"),
            (plain[:-14] + hex_bytes("01 ffff 0001") + plain[-9:], "negative logo width"),
            (plain[:-14] + hex_bytes("01 1000 1000") + plain[-9:], "logo beyond the message"),
            (self.encoded(deep), "deeper than the walk can follow"),
            (plain[:-1], "missing invalid byte"),
        ]
        for data, why in cases:
            with self.subTest(why):
                with self.assertRaises(codec.ProtocolError):
                    codec.read_add_on(codec.Reader(data, 1), 1620)

    def test_negative_child_count_reads_no_child(self):
        data = bytearray(self.encoded(codec.AddOn(path="p")))
        data[-5:-1] = struct.pack(">i", -5)
        rec = codec.read_add_on(codec.Reader(bytes(data), 1), 1620)
        self.assertEqual(rec.children, [])

    def test_list_count_limit(self):
        for count, ok in ((1000, True), (1001, False), (-1, True)):
            with self.subTest(count=count):
                w = codec.Writer(1).i32(count)
                for _ in range(max(count, 0)):
                    codec.write_add_on(w, codec.AddOn(path="x"), 1620)
                r = codec.Reader(w.getvalue(), 1)
                if ok:
                    self.assertEqual(len(codec.read_add_on_list(r, 1620)), max(count, 0))
                else:
                    with self.assertRaises(codec.ProtocolError):
                        codec.read_add_on_list(r, 1620)


class AutopatchBodyTest(unittest.TestCase):
    def test_version_word(self):
        fields = codec.download_fields("app", 10, 4, 1)
        self.assertEqual(codec.autopatch_body(1400, 1620, 1, fields)[:4], hex_bytes("0578 0654"))
        self.assertEqual(codec.autopatch_body(1400, 1100, 1, fields)[:6], hex_bytes("0578 00000003"))
        for version in (1620, 1100):
            with self.subTest(version=version):
                body = codec.autopatch_body(1400, version, 1, fields)
                msg_id, read_version, r = codec.parse_autopatch(body, 1)
                self.assertEqual((msg_id, codec.decode_text(r.text()), r.u32(), r.u8()),
                                 (1400, "app", 10, 4))

    def test_received_version_rules(self):
        cases = [  # (body, version read, where the fields start, why)
            ("0514 0654 00000000", 1620, 4, "a version word"),
            ("0514 044C 0000", 1100, 2, "1100 is no version word: fields follow the id"),
            ("0514 04AF", 1199, 2, "1199 is the last value taken as none"),
            ("0514 04B0", 1200, 4, "1200 is a version word"),
            ("0514", 1000, 2, "an unreadable version counts as 1000"),
        ]
        for body, version, pos, why in cases:
            with self.subTest(why):
                msg_id, read, r = codec.parse_autopatch(hex_bytes(body), 1)
                self.assertEqual((msg_id, read, r.pos), (1300, version, pos))

    def test_misreadable_body_refused(self):
        # Little-endian, no version word: a count of 1200 would read as a version word.
        with self.assertRaises(ValueError):
            codec.autopatch_body(1300, 1100, 0, struct.pack("<i", 1200))
        codec.autopatch_body(1300, 1100, 0, struct.pack("<i", 1000))

    def test_file_part_fields(self):
        fields, start = codec.file_part_fields(0, b"abc", 0, 0x11223344, 0x55667788, 1)
        self.assertEqual(fields, hex_bytes("00000000 00000003 616263 00 11223344 55667788"))
        self.assertEqual(fields[start:start + 3], b"abc")
        fields, _ = codec.file_part_fields(5, b"abc", 0, 0x11223344, 0x55667788, 1)
        self.assertEqual(fields, hex_bytes("00000005 00000003 616263 00 11223344"))
        fields, _ = codec.file_part_fields(5, b"abc", 1, 0x11223344, 0x55667788, 0)
        self.assertEqual(fields, hex_bytes("05000000 03000000 616263 01"))

    def test_file_part_frame_matches_the_layered_build(self):
        # Chunk sizes around the trailer's sampled bytes (17..62 of the message), both byte and
        # frame orders, both trailers, a version word or none, the three kinds of chunk end.
        tokens = bytes(range(1, 17))
        data = bytes((i * 37 + 11) & 0xFF for i in range(70000))
        cases = [
            # (version, remaining, size, more, order, trailer, frame_order)
            (1300, 0, 0, 0, 1, 1, 1),
            (1300, 9, 1, 1, 1, 2, 1),
            (1300, 5, 17, 0, 0, 2, 0),
            (1300, 0, 33, 0, 1, 2, 7),
            (1300, 1 << 20, 34, 1, 0, 1, 1),
            (1100, 7, 35, 0, 1, 2, 1),
            (1100, 0, 64, 0, 0, 1, 0),
            (1300, 123456, 65536, 0, 1, 2, 1),
            (1300, 0, 70000, 0, 0, 2, 1),
        ]
        for version, remaining, size, more, order, trailer, frame_order in cases:
            with self.subTest(version=version, size=size, more=more, order=order, trailer=trailer):
                chunk = data[:size]
                fields, start = codec.file_part_fields(remaining, chunk, more, 0xA1B2C3D4, 0x0F1E2D3C, order)
                body = codec.autopatch_body(codec.MSG_FILE_PART, version, order, fields)
                layered = codec.encode_frame(codec.pack_message(body, order, tokens, trailer), frame_order)
                frame, data_start = codec.file_part_frame(
                    codec.MSG_FILE_PART, version, remaining, memoryview(chunk), more, 0xA1B2C3D4,
                    0x0F1E2D3C, order, tokens, trailer, frame_order)
                self.assertEqual(frame, layered)
                self.assertEqual(data_start, codec.FRAME_HEADER_SIZE + codec.HEADER_SIZE + len(body) - len(fields) + start)
                self.assertEqual(frame[data_start:data_start + size], chunk)


if __name__ == "__main__":
    unittest.main()
