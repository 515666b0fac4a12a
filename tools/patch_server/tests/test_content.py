"""The served folder: settings files, the add-on tree as the data-generation layout gives it,
the archives by path and platform, the validation answer, and the archive builders."""

import contextlib
import gzip
import io
import os
import select
import signal
import subprocess
import sys
import tarfile
import unittest
import zlib

import support  # noqa: F401  (import path)
from support import WAIT, Client, TempDirTest

import codec
import content
import make_content


class SettingsTest(unittest.TestCase):
    def test_format(self):
        cases = [  # (file bytes, expected, why)
            (b"version\n\t12\n", {"version": "12"}, "id line, tab, value"),
            (b"# note\n\nversion\n12\n", {"version": "12"}, "comments and empty lines skipped"),
            (b"  title \t\n   Two words  \t\n", {"title": "Two words"}, "blanks trimmed"),
            (b"a\n\nb\n\t2\n", {"a": "", "b": "2"}, "an empty value line"),
            (b"a\r\t1\x03b\r\n\t2\r\n", {"a": "1", "b": "2"}, "CR, ETX and CRLF end lines"),
            (b"a\n\t1\na\n\t2\n", {"a": "1"}, "the first of two equal ids"),
            (b"a\n\t1\nb\n\t2", {"a": "1"}, "a last line without an end is not read"),
            (b"a\n#not a comment\n", {"a": "#not a comment"}, "a value line is never a comment"),
            (b"k" * 90 + b"\n\tv\n", {"k" * 79: "v"}, "ids are cut to 79 characters"),
            (b"\xef\xbb\xbfversion\n\t12\n", {"version": "12"}, "a UTF-8 mark before the first id"),
            (b"a\n\t1\n\xef\xbb\xbfb\n\t2\n", {"a": "1", "\u00ef\u00bb\u00bfb": "2"},
             "a UTF-8 mark elsewhere is text"),
        ]
        for data, expected, why in cases:
            with self.subTest(why):
                self.assertEqual(content.parse_settings(data), expected)

    def test_numbers(self):
        for text, value in (("12", 12), (" -3x", -3), ("x", None), (None, None), ("70000", 70000)):
            with self.subTest(text=text):
                self.assertEqual(content.parse_number(text), value)


SERVER = os.path.join(os.path.dirname(support.HERE), "patch_server.py")


def serve_once(test: unittest.TestCase, root: str):
    """The real server started on `root`: what it said on standard error until it was stopped,
    and the records a fresh client's validation received from it."""
    proc = subprocess.Popen([sys.executable, SERVER, "--root", root, "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], WAIT)
        test.assertTrue(ready, "no first line within %s s" % WAIT)
        word, _, port = proc.stdout.readline().split()
        test.assertEqual(word, "listening")
        client = Client(int(port))
        try:
            _, records = client.validate()
        finally:
            client.close()
        proc.send_signal(signal.SIGTERM)
        _, errors = proc.communicate(timeout=WAIT)
        test.assertEqual(proc.returncode, 0, errors)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate(timeout=WAIT)
    return errors, records


class ContentTest(TempDirTest):
    def test_default_content_tree(self):
        served = content.Content(self.content())
        records = served.records()
        self.assertEqual([(r.path, r.type, r.version) for r in records],
                         [("app", 0, 7), ("viredudi", 2, 3), ("match3d", 1, 2)])
        app, skin, match = records
        self.assertEqual((app.min_version, app.title, app.lines), (7, "Application", ["Build 7"]))
        self.assertEqual((skin.title, skin.lines), ("Viredudi", ["The default skin"]))
        self.assertEqual([c.path for c in match.children], ["anims", "meshes_pitch", "textures"])
        self.assertEqual((match.logo.width, match.logo.height), (8, 8))
        self.assertEqual(match.logo.argb, make_content.gradient_logo()[2])
        self.assertEqual(served.mandatory, ["app", "viredudi", "match3d"])
        archive = os.path.join(self.tmp, "content", "match3d", "anims", "anims.tar.gz")
        self.assertEqual(match.children[0].size, os.path.getsize(archive))

    def test_archives_by_path_and_platform(self):
        root = self.content()
        served = content.Content(root)
        app = served.archive("app", codec.PLATFORM_X11I86)
        with open(os.path.join(root, "app", "app_x11i86.tar.gz"), "rb") as f:
            data = f.read()
        self.assertEqual((app.size, app.crc, app.read(0, len(data))), (len(data), zlib.crc32(data), data))
        self.assertIsNone(served.archive("app", codec.PLATFORM_WIN32))  # not built
        self.assertIsNotNone(served.archive("textures", 0))  # a component, by its own path
        for path in ("../app/defaults.cfg", "/etc/passwd", "app/app_x11i86.tar.gz", ""):
            with self.subTest(path=path):
                self.assertIsNone(served.archive(path, codec.PLATFORM_X11I86))

    def test_unusable_folders_are_passed_over(self):
        root = self.content()
        os.makedirs(os.path.join(root, "no_settings"))
        long_name = "x" * 32
        make_content.write_add_on(os.path.join(root, long_name), "defaults.cfg", {"version": 1},
                                  long_name + ".tar.gz", [])
        make_content.write_add_on(os.path.join(root, "noversion"), "defaults.cfg", {"title": "t"},
                                  "noversion.tar.gz", [])
        make_content.write_add_on(os.path.join(root, "described"), "defaults.cfg",
                                  {"version": 4, "description_file": "../../secret.txt"},
                                  "described.tar.gz", [])
        with open(os.path.join(self.tmp, "secret.txt"), "w") as f:
            f.write("secret\n")
        paths = [r.path for r in content.Content(root).records()]
        self.assertEqual(paths, ["app", "viredudi", "described", "match3d"])
        described = content.Content(root).find("described").record
        self.assertEqual(described.lines, ["Build 4"])

    def test_description_file_and_minimum(self):
        root = self.content()
        folder = os.path.join(root, "extra")
        make_content.write_add_on(folder, "defaults.cfg",
                                  {"version": 9, "minimum_version": 5, "title": "Extra",
                                   "description_file": "about.txt"}, "extra.tar.gz", [])
        with open(os.path.join(folder, "about.txt"), "w") as f:
            f.write("line one\nline two\n")
        rec = content.Content(root).find("extra").record
        self.assertEqual((rec.min_version, rec.title, rec.lines), (5, "Extra", ["line one", "line two"]))

    def test_missing_root(self):
        with self.assertRaises(content.ContentError):
            content.Content(os.path.join(self.tmp, "missing"))

    def test_accented_text_reaches_the_wire_as_the_launcher_reads_it(self):
        # The launcher reads a title or a description line one byte a character (ISO 8859-1):
        # "Élite" must travel as C9 6C 69 74 65, not as the UTF-8 C3 89 ..., which it would show
        # as "Ã‰lite". The files may be 8-bit (ISO 8859-1) or UTF-16 with a byte-order mark.
        cases = [  # (why, settings file bytes, description file bytes)
            ("8-bit files", "version\n\t2\ntitle\n\tLigue \u00c9lite\ndescription_file\n\tabout.txt\n"
             .encode("latin-1"), "\u00c9quipes engag\u00e9es\n".encode("latin-1")),
            ("UTF-16 files, either order",
             b"\xff\xfe" + "version\n\t2\ntitle\n\tLigue \u00c9lite\ndescription_file\n\tabout.txt\n"
             .encode("utf-16-le"), b"\xfe\xff" + "\u00c9quipes engag\u00e9es\n".encode("utf-16-be")),
        ]
        for why, settings, description in cases:
            with self.subTest(why):
                root = self.content()
                folder = os.path.join(root, "ligue")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "defaults.cfg"), "wb") as f:
                    f.write(settings)
                with open(os.path.join(folder, "about.txt"), "wb") as f:
                    f.write(description)
                with open(os.path.join(folder, "ligue.tar.gz"), "wb") as f:
                    f.write(make_content.tar_gz([]))
                rec = content.Content(root).find("ligue").record
                self.assertEqual((rec.title, rec.lines), ("Ligue \u00c9lite", ["\u00c9quipes engag\u00e9es"]))
                w = codec.Writer(1)
                codec.write_add_on(w, rec, codec.AUTOPATCH_VERSION)
                sent = w.getvalue()
                self.assertIn(b"\x00\x00\x00\x0bLigue \xc9lite", sent)
                self.assertIn(b"\xc9quipes engag\xe9es", sent)
                self.assertNotIn(b"\xc3", sent)

    def test_text_the_launcher_cannot_read_is_refused_at_start(self):
        # A character above U+00FF (only a UTF-16 file can hold one) would reach the launcher as
        # something else: the folder is refused, with the file and the line.
        cases = [  # (why, file name, bytes)
            ("a title", "defaults.cfg",
             b"\xff\xfe" + "version\n\t2\ntitle\n\t\u0141\u00f3d\u017a\n".encode("utf-16-le")),
            ("a description line", "about.txt",
             b"\xff\xfe" + "fine\nstill fine\nthe \u20ac sign\n".encode("utf-16-le")),
            ("a UTF-16 file cut in a character", "about.txt", b"\xff\xfea\x00b"),
        ]
        expected_line = {"a title": "line 4", "a description line": "line 3",
                         "a UTF-16 file cut in a character": "not UTF-16"}
        for why, name, data in cases:
            with self.subTest(why):
                root = self.content()
                folder = os.path.join(root, "ligue")
                make_content.write_add_on(folder, "defaults.cfg",
                                          {"version": 2, "description_file": "about.txt"}, "ligue.tar.gz", [])
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
                with self.assertRaises(content.ContentError) as caught:
                    content.Content(root)
                message = str(caught.exception)
                self.assertIn(os.path.join(folder, name), message)
                self.assertIn(expected_line[why], message)
                result = subprocess.run([sys.executable, os.path.join(support.HERE, "..", "patch_server.py"),
                                         "--root", root, "--port", "0"], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(os.path.join(folder, name), result.stderr)


class Utf8ContentTest(TempDirTest):
    """An operator on a UTF-8 desktop saves "Ligue \u00c9lite" as C3 89 ...: read one byte a
    character, players would see two characters for the one. The server serves the bytes as they
    are, but says at start which file and line hold UTF-8 and how to convert the file; Latin-1,
    UTF-16 and plain ASCII files pass without a word."""

    SETTINGS = "version\n\t2\ntitle\n\tLigue \u00c9lite\ndescription_file\n\tabout.txt\n"
    ASCII_SETTINGS = b"version\n\t2\ntitle\n\tLigue\ndescription_file\n\tabout.txt\n"
    ABOUT = "fine\n\u00c9quipes engag\u00e9es\n"

    def folder(self, case: int, settings: bytes, about: bytes) -> str:
        root = make_content.build_default_content(os.path.join(self.tmp, "content%d" % case))
        folder = os.path.join(root, "ligue")
        os.makedirs(folder)
        for name, data in (("defaults.cfg", settings), ("about.txt", about),
                           ("ligue.tar.gz", make_content.tar_gz([]))):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        with open(os.path.join(root, "mandatory_add_ons.txt"), "ab") as f:
            f.write(b"ligue\n")
        return root

    def serve_once(self, root: str):
        """The real server's start-up output on standard error, and the record for "ligue" that
        a client's validation receives."""
        errors, records = serve_once(self, root)
        served = [r for r in records if r.path == "ligue"]
        self.assertEqual(len(served), 1, [r.path for r in records])
        return errors, served[0]

    def test_utf8_text_is_served_as_it_stands_and_named_at_start(self):
        cases = [  # (why, defaults.cfg, about.txt, {file: line named}, title and lines on the wire)
            ("a UTF-8 settings file", self.SETTINGS.encode("utf-8"), b"plain\n", {"defaults.cfg": 4},
             [b"Ligue \xc3\x89lite", b"plain"]),
            ("a UTF-8 description file", self.ASCII_SETTINGS, self.ABOUT.encode("utf-8"), {"about.txt": 2},
             [b"Ligue", b"fine", b"\xc3\x89quipes engag\xc3\xa9es"]),
            ("a UTF-8 byte-order mark before plain text", self.ASCII_SETTINGS, b"\xef\xbb\xbfplain\n",
             {"about.txt": 1}, [b"Ligue", b"\xef\xbb\xbfplain"]),
            ("UTF-8 in both, CR line ends", self.SETTINGS.replace("\n", "\r").encode("utf-8"),
             self.ABOUT.encode("utf-8"), {"defaults.cfg": 4, "about.txt": 2},
             [b"Ligue \xc3\x89lite", b"fine", b"\xc3\x89quipes engag\xc3\xa9es"]),
            ("Latin-1 files", self.SETTINGS.encode("latin-1"), self.ABOUT.encode("latin-1"), {},
             [b"Ligue \xc9lite", b"fine", b"\xc9quipes engag\xe9es"]),
            ("UTF-16 files", b"\xff\xfe" + self.SETTINGS.encode("utf-16-le"),
             b"\xfe\xff" + self.ABOUT.encode("utf-16-be"), {},
             [b"Ligue \xc9lite", b"fine", b"\xc9quipes engag\xe9es"]),
            ("plain ASCII", self.ASCII_SETTINGS, b"plain\n", {}, [b"Ligue", b"plain"]),
        ]
        for case, (why, settings, about, named, wire) in enumerate(cases):
            with self.subTest(why):
                root = self.folder(case, settings, about)
                errors, record = self.serve_once(root)
                self.assertEqual([t.encode("latin-1") for t in [record.title] + record.lines], wire)
                warnings = [line for line in errors.splitlines() if "the text is UTF-8" in line]
                self.assertEqual(len(warnings), len(named), errors)
                for name, number in named.items():
                    path = os.path.join(root, "ligue", name)
                    said = [w for w in warnings if w.startswith("patch_server: %s line %d: " % (path, number))]
                    self.assertEqual(len(said), 1, errors)
                    self.assertIn("Convert the file: ", said[0])
                    self.assertIn("iconv -f UTF-8 -t LATIN1 %s > %s.latin1" % (path, path), said[0])
                    self.assertEqual("sed -i" in said[0], about.startswith(b"\xef\xbb\xbf") and name == "about.txt")
                    # The command it gives makes a file the launcher reads as meant.
                    subprocess.run(["sh", "-c", said[0].split("Convert the file: ", 1)[1]], check=True,
                                   timeout=WAIT)
                if named:
                    quiet = io.StringIO()
                    with contextlib.redirect_stderr(quiet):
                        converted = content.Content(root).find("ligue").record
                    self.assertNotIn("the text is UTF-8", quiet.getvalue())
                    self.assertEqual([converted.title] + converted.lines,
                                     [t.decode("utf-8-sig") for t in wire])

    def test_utf8_text_beyond_latin1_is_named_with_its_character_and_no_command(self):
        """A character beyond U+00FF (the euro sign) has no ISO 8859-1 form: iconv fails on it and
        leaves a ".latin1" file behind. The warning names the file, the line and the character,
        and gives no command; the file stays as it was, and is served as it stands."""
        euro_settings = "version\n\t2\ntitle\n\tPrix 5 \u20ac\ndescription_file\n\tabout.txt\n"
        cases = [  # (why, defaults.cfg, about.txt, {file: (line, character)}, title and lines on the wire)
            ("a euro sign in a settings file", euro_settings.encode("utf-8"), b"plain\n",
             {"defaults.cfg": (4, "\u20ac")}, [b"Prix 5 \xe2\x82\xac", b"plain"]),
            ("Latin-1 letters first, the euro sign on a later line", self.ASCII_SETTINGS,
             "fine\n\u00c9quipes\nthe \u20ac sign\n".encode("utf-8"), {"about.txt": (3, "\u20ac")},
             [b"Ligue", b"fine", b"\xc3\x89quipes", b"the \xe2\x82\xac sign"]),
            ("a marked file: the mark is not the character named", b"\xef\xbb\xbf" + euro_settings.encode("utf-8"),
             "it\u2019s\n".encode("utf-8"), {"defaults.cfg": (4, "\u20ac"), "about.txt": (1, "\u2019")},
             [b"Prix 5 \xe2\x82\xac", b"it\xe2\x80\x99s"]),
        ]
        for case, (why, settings, about, named, wire) in enumerate(cases):
            with self.subTest(why):
                root = self.folder(100 + case, settings, about)
                errors, record = self.serve_once(root)
                self.assertEqual([t.encode("latin-1") for t in [record.title] + record.lines], wire)
                warnings = [line for line in errors.splitlines() if "the text is UTF-8" in line]
                self.assertEqual(len(warnings), len(named), errors)
                for name, (number, ch) in named.items():
                    path = os.path.join(root, "ligue", name)
                    said = [w for w in warnings if w.startswith("patch_server: %s line %d: " % (path, number))]
                    self.assertEqual(len(said), 1, errors)
                    self.assertIn("%r (U+%04X) has no place in ISO 8859-1" % (ch, ord(ch)), said[0])
                    self.assertIn("cannot be served as ISO 8859-1 text", said[0])
                    self.assertNotIn("iconv", said[0])
                    self.assertNotIn("Convert the file", said[0])
                with open(os.path.join(root, "ligue", "defaults.cfg"), "rb") as f:
                    self.assertEqual(f.read(), settings)
                with open(os.path.join(root, "ligue", "about.txt"), "rb") as f:
                    self.assertEqual(f.read(), about)

    def test_windows_1252_punctuation_is_named_with_what_it_most_likely_was(self):
        """A Windows editor's "ANSI" saves the euro sign, curly quotes and dashes as bytes 0x80-0x9F,
        control characters in ISO 8859-1 that players see as a box. The file is served as it
        stands; the warning names the file, the line and the first such byte, the Windows-1252
        character it most likely was and what to put in its place. Latin-1 letters (0xA0-0xFF)
        and UTF-8 (whose sequences hold such bytes) get no such warning."""
        euro_settings = b"version\n\t2\ntitle\n\tPrice 5 \x80\ndescription_file\n\tabout.txt\n"
        cases = [  # (why, defaults.cfg, about.txt, {file: (line, byte, said)}, title and lines on the wire)
            ("a euro sign in a settings file", euro_settings, b"plain\n",
             {"defaults.cfg": (4, 0x80, "where 0x80 is '\u20ac' (U+20AC, euro sign): replace it with 'EUR'")},
             [b"Price 5 \x80", b"plain"]),
            ("an apostrophe, then a dash and curly quotes, CR LF line ends", self.ASCII_SETTINGS,
             b"fine\r\nit\x92s \x96 \x93new\x94\r\n",
             {"about.txt": (2, 0x92, "where 0x92 is '\u2019' (U+2019, right single quotation mark or "
                                     "apostrophe): replace it with \"'\"")},
             [b"Ligue", b"fine", b"it\x92s \x96 \x93new\x94"]),
            ("a byte that Windows-1252 leaves out too, after Latin-1 letters", self.ASCII_SETTINGS,
             b"\xc9quipes\nfine\nodd \x81\n",
             {"about.txt": (3, 0x81, "0x81 is no character in Windows-1252 (a Windows editor's \"ANSI\") "
                                     "either: the file may be in another encoding, or damaged. Replace it")},
             [b"Ligue", b"\xc9quipes", b"fine", b"odd \x81"]),
            ("Latin-1 letters, and UTF-8 whose euro sign is E2 82 AC", self.SETTINGS.encode("latin-1"),
             "the \u20ac sign\n".encode("utf-8"), {}, [b"Ligue \xc9lite", b"the \xe2\x82\xac sign"]),
        ]
        for case, (why, settings, about, named, wire) in enumerate(cases):
            with self.subTest(why):
                root = self.folder(200 + case, settings, about)
                errors, record = self.serve_once(root)
                self.assertEqual([t.encode("latin-1") for t in [record.title] + record.lines], wire)
                warnings = [line for line in errors.splitlines() if "is a control character in ISO 8859-1" in line]
                self.assertEqual(len(warnings), len(named), errors)
                for name, (number, byte, said) in named.items():
                    path = os.path.join(root, "ligue", name)
                    start = "patch_server: %s line %d: byte 0x%02X is a control character" % (path, number, byte)
                    named_here = [w for w in warnings if w.startswith(start)]
                    self.assertEqual(len(named_here), 1, errors)
                    self.assertIn("It is served as it stands", named_here[0])
                    self.assertIn(said, named_here[0])
                    self.assertIn("and any other byte from 0x80 to 0x9F", named_here[0])
                    self.assertNotIn("the text is UTF-8", errors)

    def test_the_printed_command_converts_each_kind_of_file_with_a_mark(self):
        """Editors on a UTF-8 desktop often put a byte-order mark first; iconv refuses it, as
        ISO 8859-1 has no such character. Every file the server reads, saved with a mark, gets a
        command that, run as printed (in a C and a UTF-8 locale, in a folder whose name the
        shell would split or expand), leaves the same text in ISO 8859-1 without the mark."""
        title = "Ligue \u00c9lite"
        about = "about it's \"new\" $HOME.txt"  # a description file may have any plain name
        files = [  # (why, file under the root, its text, what the server reads once converted)
            ("the client's settings", "app/defaults.cfg", "version\n\t7\ntitle\n\t%s\n" % title,
             lambda c: c.find("app").record.title == title),
            ("a skin's settings", "skins/viredudi/skin.cfg",
             "internal_version\n\t3\nname\n\t%s\ndescription\n\t\u00c9quipes\n" % title,
             lambda c: c.find("viredudi").record.title == title),
            ("an add-on's settings", "match3d/defaults.cfg",
             "version\n\t2\ntitle\n\t%s\ndescription_file\n\t%s\n" % (title, about),
             lambda c: c.find("match3d").record.title == title),
            ("a component's settings", "match3d/anims/defaults.cfg", "version\n\t1\ntitle\n\t%s\n" % title,
             lambda c: c.find("anims").record.title == title),
            ("a description file", "match3d/" + about, "fine\n\u00c9quipes engag\u00e9es\n",
             lambda c: c.find("match3d").record.lines == ["fine", "\u00c9quipes engag\u00e9es"]),
            # ASCII after the mark: the mark alone makes the first name another one.
            ("the mandatory list", content.MANDATORY_FILE, "app\nviredudi\nmatch3d\n",
             lambda c: c.mandatory == ["app", "viredudi", "match3d"]),
        ]
        for locale in ("C", "C.UTF-8"):
            root = make_content.build_default_content(
                os.path.join(self.tmp, "content it's \"%s\" $HOME `true` *" % locale))
            for _, name, text, _ in files:
                with open(os.path.join(root, name), "wb") as f:
                    f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))
            said = io.StringIO()
            with contextlib.redirect_stderr(said):
                content.Content(root)
            commands = {}
            for line in said.getvalue().splitlines():
                if "the text is UTF-8" in line:
                    path = line[len("patch_server: "):line.index(" line ")]
                    commands[os.path.relpath(path, root)] = line.split("Convert the file: ", 1)[1]
            self.assertEqual(sorted(commands), sorted(name for _, name, _, _ in files), said.getvalue())
            for why, name, text, _ in files:
                with self.subTest(why, locale=locale):
                    done = subprocess.run(["sh", "-c", commands[name]], capture_output=True, text=True,
                                          timeout=WAIT, env=dict(os.environ, LC_ALL=locale))
                    self.assertEqual(done.returncode, 0, commands[name] + "\n" + done.stderr)
                    with open(os.path.join(root, name), "rb") as f:
                        self.assertEqual(f.read(), text.encode("latin-1"))
            self.assertEqual(sorted(os.listdir(os.path.join(root, "match3d"))),
                             sorted([about, "add_on.png", "anims", "defaults.cfg", "match3d.tar.gz",
                                     "meshes_pitch", "textures"]))
            quiet = io.StringIO()
            with contextlib.redirect_stderr(quiet):
                converted = content.Content(root)
            self.assertEqual(quiet.getvalue(), "")
            for why, _, _, served_as_meant in files:
                with self.subTest(why, locale=locale, served=True):
                    self.assertTrue(served_as_meant(converted))


class VersionRangeTest(TempDirTest):
    """Versions travel in 16 bits, and a client reads 0 as no version: cut to 16 bits, 65536
    reached the launcher as 0, which it never counts installed, so every start fetched the client
    again and ended on the error page. Read up to its first other character, "1.10" went out as
    1, and an operator who meant 10 after 9 updated nobody. A minimum above the version left every
    installed copy below its minimum, fetched again at every start. A version, internal version or
    minimum version that cannot be sent as it stands is named at start with its file, line and
    value, and its add-on is left out of the list; the add-ons beside it are served as before."""

    def test_versions_that_cannot_be_sent_are_named_and_left_out(self):
        root = make_content.build_default_content(os.path.join(self.tmp, "content"), app_version=65536,
                                                  components={"anims": 1, "huge": 1234567890})
        folders = {  # folder under the root: its settings file
            "skins/wide": ("skin.cfg", {"internal_version": 70000, "name": "Wide"}),
            "skins/bare": ("skin.cfg", {"name": "Bare", "description": "No internal version"}),
            "below": ("defaults.cfg", {"version": -1}),
            "zero": ("defaults.cfg", {"version": 0}),
            "floor": ("defaults.cfg", {"title": "Floor", "version": 3, "minimum_version": 65536}),
            "word": ("defaults.cfg", {"version": "seven"}),
            "edges": ("defaults.cfg", {"version": 65535, "minimum_version": 1}),
            "tenth": ("defaults.cfg", {"version": "1.10"}),
            "seventh": ("defaults.cfg", {"version": "7x"}),
            "beta": ("defaults.cfg", {"version": "9 beta"}),
            "blanks": ("defaults.cfg", {"version": " 9 "}),
            "above": ("defaults.cfg", {"version": 7, "minimum_version": 9}),
            "equal": ("defaults.cfg", {"version": 7, "minimum_version": 7}),
            "skins/raised": ("skin.cfg", {"internal_version": 7, "name": "Raised", "minimum_version": 9}),
        }
        for folder, (settings, values) in folders.items():
            name = os.path.basename(folder)
            make_content.write_add_on(os.path.join(root, folder), settings, values, name + ".tar.gz", [])
        with open(os.path.join(root, content.MANDATORY_FILE), "ab") as f:
            f.write(b"\n".join(os.path.basename(folder).encode() for folder in folders) + b"\n")

        errors, records = serve_once(self, root)

        named = [  # (settings file, line of the value or None, what the line says after the value)
            ("app/defaults.cfg", 2, 'version "65536"', "would reach clients as 0"),
            ("match3d/huge/defaults.cfg", 2, 'version "1234567890"', "would reach clients as 722"),
            ("skins/wide/skin.cfg", 2, 'internal_version "70000"', "would reach clients as 4464"),
            ("skins/bare/skin.cfg", None, "no internal_version", "offered as version 0"),
            ("below/defaults.cfg", 2, 'version "-1"', "would reach clients as 65535"),
            ("zero/defaults.cfg", 2, 'version "0"', "a client reads 0 as no version"),
            ("floor/defaults.cfg", 6, 'minimum_version "65536"', "would reach clients as 0"),
            ("word/defaults.cfg", 2, 'version "seven"', "it is no number"),
            ("tenth/defaults.cfg", 2, 'version "1.10"', "more than a number, and would reach clients as 1"),
            ("seventh/defaults.cfg", 2, 'version "7x"', "more than a number, and would reach clients as 7"),
            ("beta/defaults.cfg", 2, 'version "9 beta"', "more than a number, and would reach clients as 9"),
            ("above/defaults.cfg", 4, "minimum_version 9", "above version 7 (line 2)"),
            ("skins/raised/skin.cfg", 6, "minimum_version 9", "above internal_version 7 (line 2)"),
        ]
        said = [line for line in errors.splitlines() if "is left out of the list" in line]
        self.assertEqual(len(said), len(named), errors)
        for name, number, value, why in named:
            with self.subTest(name):
                where = os.path.join(root, name) + ("" if number is None else " line %d" % number)
                line = [s for s in said if s.startswith("patch_server: %s: %s" % (where, value))]
                self.assertEqual(len(line), 1, errors)
                self.assertIn(why, line[0])
                self.assertIn("at most the version" if "minimum_version 9" in value else "1 to 65535", line[0])
                self.assertTrue(line[0].endswith("The add-on %r is left out of the list"
                                                 % os.path.basename(os.path.dirname(name))), line[0])

        listed = {r.path: r for r in records}
        self.assertEqual(list(listed), ["viredudi", "blanks", "edges", "equal", "match3d"])
        for path, version, minimum in (("edges", 65535, 1), ("blanks", 9, 9), ("equal", 7, 7)):
            with self.subTest(path):
                self.assertEqual((listed[path].version, listed[path].min_version), (version, minimum))
        self.assertEqual([c.path for c in listed["match3d"].children], ["anims"])

    def test_the_values_the_launcher_reads_too(self):
        """Every row of the table the launcher's tests read as well, as a version, an internal
        version and a minimum version: listed as the number, or named with its file, line and
        value, printable, and left out. The blanks are the settings reader's (space and tab), and
        the whole value counts: a NUL, a no-break space or a form feed after the number, and a
        value longer than the reader keeps whatever its end, were served as 9."""
        values = support.version_values()
        root = make_content.build_default_content(os.path.join(self.tmp, "content"))
        folders = []  # (folder under the root, settings file, key, row)
        for n, row in enumerate(values):
            folders += [("v%02d" % n, "defaults.cfg", "version", row),
                        ("skins/s%02d" % n, "skin.cfg", "internal_version", row),
                        ("m%02d" % n, "defaults.cfg", "minimum_version", row)]
        for folder, settings, key, row in folders:
            values_of = {key: row.value, "name": "S"} if key == "internal_version" else {key: row.value}
            if key == "minimum_version":
                values_of = {"version": 9, key: row.value}
            make_content.write_add_on(os.path.join(root, folder), settings, values_of,
                                      os.path.basename(folder) + ".tar.gz", [])
        with open(os.path.join(root, content.MANDATORY_FILE), "ab") as f:
            f.write(b"".join(os.path.basename(folder).encode() + b"\n" for folder, _, _, _ in folders))

        errors, records = serve_once(self, root)

        listed = {r.path: r for r in records}
        said = [line for line in errors.splitlines() if "is left out of the list" in line]
        for folder, settings, key, row in folders:
            name = os.path.basename(folder)
            with self.subTest(row.why, key=key):
                line = [s for s in said if s.startswith("patch_server: %s line " % os.path.join(root, folder, settings))]
                if row.number is not None:
                    self.assertEqual(line, [])
                    self.assertIn(name, listed)
                    self.assertEqual(listed[name].min_version if key == "minimum_version" else listed[name].version,
                                     row.number)
                    continue
                self.assertNotIn(name, listed)
                self.assertEqual(len(line), 1, errors)
                self.assertIn(": %s %s cannot be sent: %s" % (key, row.shown, row.refusal), line[0])


class RequiredListTest(TempDirTest):
    def installed(self, app=7, skin=3, match=2, parts=None, skin_invalid=0):
        parts = {"anims": 1, "meshes_pitch": 1, "textures": 1} if parts is None else parts
        out = []
        if app is not None:
            out.append(codec.AddOn(type=0, version=app, min_version=app, path="app"))
        if skin is not None:
            out.append(codec.AddOn(type=2, version=skin, min_version=skin, path="viredudi",
                                   invalid=skin_invalid))
        if match is not None:
            out.append(codec.AddOn(type=1, version=match, min_version=match, path="match3d",
                                   children=[codec.AddOn(type=1, version=v, min_version=v, path=p)
                                             for p, v in parts.items()]))
        return out

    def test_what_each_client_is_sent(self):
        served = content.Content(self.content())
        cases = [  # (installed, expected {path: [invalid children]}, why)
            ([], {"app": [], "viredudi": [], "match3d": ["anims", "meshes_pitch", "textures"]},
             "a fresh client gets every mandatory add-on"),
            (self.installed(), {}, "an up-to-date client gets nothing"),
            (self.installed(app=6, skin=2), {"app": [], "viredudi": []}, "older builds"),
            (self.installed(skin_invalid=1), {"viredudi": []}, "an installed copy flagged invalid"),
            (self.installed(parts={"anims": 1, "textures": 0}), {"match3d": ["meshes_pitch", "textures"]},
             "a missing and a version-0 component"),
            (self.installed(app=9), {}, "a newer build than served is kept"),
        ]
        for installed, expected, why in cases:
            with self.subTest(why):
                got = content.required_list(served, installed)
                self.assertEqual({r.path: [c.path for c in r.children if c.invalid] for r in got},
                                 expected)
                for rec in got:
                    if rec.children:
                        self.assertEqual(rec.invalid, 0, "a set flag on a composite fetches it all")

    def test_optional_add_ons_only_when_installed(self):
        root = self.content()
        with open(os.path.join(root, "mandatory_add_ons.txt"), "w") as f:
            f.write("app\n")
        served = content.Content(root)
        self.assertEqual([r.path for r in content.required_list(served, [])], ["app"])
        have = self.installed(app=7, skin=1, match=None)
        self.assertEqual([r.path for r in content.required_list(served, have)], ["viredudi"])
        have = self.installed(parts={"anims": 1, "textures": 0})
        got = content.required_list(served, have)
        self.assertEqual([(r.path, [c.path for c in r.children if c.invalid]) for r in got],
                         [("match3d", ["meshes_pitch", "textures"])],
                         "an installed composite gets its missing and broken components")

    def test_mandatory_component(self):
        root = self.content()
        with open(os.path.join(root, "mandatory_add_ons.txt"), "w") as f:
            f.write("app\nanims\n")
        got = content.required_list(content.Content(root), [])
        self.assertEqual([(r.path, [c.path for c in r.children if c.invalid]) for r in got],
                         [("app", []), ("match3d", ["anims"])])


class ArchiveBuilderTest(TempDirTest):
    def test_gzip_bomb_inflates_to_a_tar_of_zeros(self):
        size = 3 * (1 << 20) + 5
        bomb = make_content.gzip_bomb(size)
        self.assertLess(len(bomb), 16 * 1024)
        data = gzip.decompress(bomb)
        self.assertEqual(len(data), 512 + size + (-size) % 512 + 1024)
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            (entry,) = tar.getmembers()
            self.assertEqual((entry.name, entry.size), ("bomb.bin", size))
        self.assertEqual(data[512:].count(0), len(data) - 512)

    def test_tar_keeps_names_and_modes_as_given(self):
        data = make_content.tar_bytes([("../escape.txt", b"x", 0o644), ("bin/run", b"#!", 0o755)])
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            self.assertEqual([(m.name, m.mode) for m in tar.getmembers()],
                             [("../escape.txt", 0o644), ("bin/run", 0o755)])
        self.assertEqual(make_content.tar_gz([("a", b"1", 0o644)]),
                         make_content.tar_gz([("a", b"1", 0o644)]), "archives are reproducible")

    def test_png_round_trip(self):
        width, height, argb = make_content.gradient_logo(5, 3)
        path = os.path.join(self.tmp, "logo.png")
        with open(path, "wb") as f:
            f.write(make_content.png_bytes(width, height, argb))
        image = content.read_png(path)
        self.assertEqual((image.width, image.height, image.argb), (width, height, argb))

    def test_client_archive_layout(self):
        root = self.content()
        with tarfile.open(os.path.join(root, "app", "app_x11i86.tar.gz")) as tar:
            members = {m.name: m for m in tar.getmembers()}
            self.assertEqual(sorted(members),
                             ["autopatch.cfg", "data/client.bin", "data/readme.txt", "quendale"])
            self.assertEqual(members["quendale"].mode, 0o755)
            cfg = tar.extractfile("autopatch.cfg").read()
        self.assertEqual(content.parse_settings(cfg), {"EXE_NAME": "quendale"})
        with tarfile.open(os.path.join(root, "skins", "viredudi", "viredudi.tar.gz")) as tar:
            self.assertIn("skin.cfg", tar.getnames())  # the marker at the archive's root
            # The launcher's reader stops at an empty regular file: there must be none.
            self.assertTrue(all(m.size > 0 for m in tar.getmembers()))


class MarkerClientTest(TempDirTest):
    def client(self, **kw) -> str:
        """The client executable of a content folder, unpacked."""
        root = self.content(**kw)
        with tarfile.open(os.path.join(root, "app", "app_x11i86.tar.gz")) as tar:
            script = tar.extractfile(make_content.CLIENT_EXE).read()
        path = os.path.join(self.tmp, "client.sh")
        with open(path, "wb") as f:
            f.write(script)
        os.chmod(path, 0o755)
        return path

    def run_client(self, client, args, marker, **kw):
        env = dict(os.environ)
        env.pop(make_content.MARKER_VARIABLE, None)
        if marker is not None:
            env[make_content.MARKER_VARIABLE] = marker
        return subprocess.run([client] + args, env=env, capture_output=True, timeout=30, **kw)

    def test_default_client_is_unchanged(self):
        self.assertEqual(make_content.client_files(7)[0],
                         (make_content.CLIENT_EXE, make_content.CLIENT_SCRIPT, 0o755))
        with open(self.client(), "rb") as f:
            self.assertEqual(f.read(), make_content.CLIENT_SCRIPT)

    def test_marker_reports_how_it_was_started(self):
        client = self.client(client_script=make_content.MARKER_CLIENT_SCRIPT)
        work = os.path.join(self.tmp, "work dir")
        os.makedirs(work)
        link = os.path.join(self.tmp, "link")
        os.symlink(work, link)
        marker = os.path.join(self.tmp, "marker")
        cases = [  # (arguments, run options, expected lines, why)
            ([], dict(cwd=link, stdin=subprocess.DEVNULL, start_new_session=True),
             {"argc": "1", "cwd": os.path.realpath(work), "session_leader": "1", "stdin": "/dev/null"},
             "as the launcher starts it: no arguments, own session, stdin /dev/null"),
            (["-a", "two words"], dict(cwd=self.tmp, stdin=subprocess.PIPE),
             {"argc": "3", "cwd": os.path.realpath(self.tmp), "session_leader": "0"},
             "arguments counted, a pipe for stdin, the test's session"),
        ]
        for args, options, expected, why in cases:
            with self.subTest(why):
                if os.path.exists(marker):
                    os.remove(marker)
                done = self.run_client(client, args, marker, **options)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"game client", done.stdout)
                with open(marker) as f:
                    lines = dict(line.rstrip("\n").split(" ", 1) for line in f)
                self.assertEqual(sorted(lines), ["argc", "cwd", "session_leader", "stdin"])
                for key, value in expected.items():
                    self.assertEqual(lines[key], value, key)
                if "stdin" not in expected:
                    self.assertTrue(lines["stdin"].startswith("pipe:"), lines["stdin"])
                self.assertFalse(os.path.exists(marker + ".tmp"))

    def test_no_marker_without_the_variable(self):
        client = self.client(client_script=make_content.MARKER_CLIENT_SCRIPT)
        for value in (None, ""):
            with self.subTest(value=value):
                done = self.run_client(client, [], value, cwd=self.tmp)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["client.sh", "content"])

    def test_command_line_option(self):
        for option, script in (([], make_content.CLIENT_SCRIPT),
                               (["--marker-client"], make_content.MARKER_CLIENT_SCRIPT)):
            with self.subTest(option=option):
                folder = os.path.join(self.tmp, "cli%d" % len(option))
                self.assertEqual(make_content.main(option + [folder]), 0)
                with tarfile.open(os.path.join(folder, "app", "app_x11i86.tar.gz")) as tar:
                    self.assertEqual(tar.extractfile(make_content.CLIENT_EXE).read(), script)


if __name__ == "__main__":
    unittest.main()
