#!/usr/bin/env python3
"""Writes a small content folder for the patch server: a client version for the X11 Intel
platform, the default skin, and a composite add-on with components, each with its settings file
and archive, plus "mandatory_add_ons.txt". Also the tar, gzip and PNG writers that tests use to
build archives of their own (hostile ones included).

Run:  python3 make_content.py [--marker-client] DIR     (DIR must be missing or empty)

With --marker-client the client executable is a script that, besides its line on standard
output, writes how it was started into the file that the environment variable
QUENDALE_CLIENT_MARKER names (nothing when it is unset or empty), one "key value" line each:
"argc" (its arguments plus one, as C counts them), "cwd" (its working folder, links resolved),
"session_leader" (1 when it leads its own session, else 0) and "stdin" (where its standard input
points). The file is written whole under another name first, then renamed."""

import argparse
import gzip
import io
import os
import random
import struct
import sys
import tarfile
import zlib
from typing import Dict, Iterable, List, Optional, Tuple

# Fixed times and owners, so the same content always gives the same archives and CRCs.
MTIME = 1_200_000_000

CLIENT_EXE = "quendale"
CLIENT_SCRIPT = b"#!/bin/sh\necho \"game client $0 started\"\n"
MARKER_VARIABLE = "QUENDALE_CLIENT_MARKER"
# /proc/PID/stat: the command name in brackets may hold blanks, so the fields are counted from
# its closing bracket: state, parent, process group, session.
MARKER_CLIENT_SCRIPT = b"""#!/bin/sh
echo "game client $0 started"
marker=${QUENDALE_CLIENT_MARKER:-}
[ -n "$marker" ] || exit 0
argc=$(($# + 1))
cwd=$(pwd -P)
stdin=$(readlink /proc/$$/fd/0 || echo unknown)
read -r stat < /proc/$$/stat
set -- ${stat##*) }
leader=0
[ "$4" = "$$" ] && leader=1
printf 'argc %s\\ncwd %s\\nsession_leader %s\\nstdin %s\\n' "$argc" "$cwd" "$leader" "$stdin" > "$marker.tmp"
mv -f "$marker.tmp" "$marker"
"""


# ---------------------------------------------------------------------------------------------
# Archives

Entry = Tuple[str, bytes, int]  # name, data, mode


def tar_bytes(entries: Iterable[Entry], fmt: str = "ustar") -> bytes:
    """A tar archive of regular files, in the given order. Names are written as given (a test may
    want "../x" or a name longer than 100 characters); fmt is "ustar", "gnu" or "pax"."""
    formats = {"ustar": tarfile.USTAR_FORMAT, "gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT}
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=formats[fmt]) as tar:
        for name, data, mode in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = mode
            info.mtime = MTIME
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def gzip_bytes(data: bytes) -> bytes:
    return gzip.compress(data, compresslevel=9, mtime=0)


def tar_gz(entries: Iterable[Entry], fmt: str = "ustar") -> bytes:
    return gzip_bytes(tar_bytes(entries, fmt))


def gzip_bomb(size: int, name: str = "bomb.bin") -> bytes:
    """A small gzip file that inflates to a tar archive holding one file of `size` zero bytes.
    Made of repeated gzip members, so it costs little to build whatever the size."""
    header = tarfile.TarInfo(name)
    header.size = size
    header.mtime = MTIME
    head = header.tobuf(tarfile.GNU_FORMAT)
    zeros = size + (-size) % 512 + 1024  # the file, its padding and the two end blocks
    block = 1 << 20
    member = gzip_bytes(bytes(block))
    out = bytearray(gzip_bytes(head))
    out += member * (zeros // block)
    out += gzip_bytes(bytes(zeros % block))
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# PNG (8-bit RGBA)

def png_bytes(width: int, height: int, argb: List[int]) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for px in argb[y * width:(y + 1) * width]:
            raw += bytes(((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF, (px >> 24) & 0xFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def gradient_logo(width: int = 8, height: int = 8) -> Tuple[int, int, List[int]]:
    argb = [0xFF000000 | ((x * 255 // max(width - 1, 1)) << 16) | ((y * 255 // max(height - 1, 1)) << 8)
            | 0x40 for y in range(height) for x in range(width)]
    return width, height, argb


# ---------------------------------------------------------------------------------------------
# Settings files and add-on folders

def settings_bytes(pairs: Dict[str, object]) -> bytes:
    return "".join("%s\n\t%s\n" % (k, v) for k, v in pairs.items()).encode("latin-1")


def _write(path: str, data: bytes) -> None:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_add_on(folder: str, settings_name: str, settings: Dict[str, object],
                 archive_name: str, files: List[Entry], logo=None) -> None:
    """One add-on folder: its settings file, its archive (the settings file at the archive's
    root as the marker, then `files`), and optionally add_on.png."""
    marker = settings_bytes(settings)
    _write(os.path.join(folder, settings_name), marker)
    entries = [(settings_name, marker, 0o644)] + list(files)
    _write(os.path.join(folder, archive_name), tar_gz(entries))
    if logo is not None:
        _write(os.path.join(folder, "add_on.png"), png_bytes(*logo))


def filler_bytes(seed: str, size: int) -> bytes:
    """Bytes that do not compress, the same for the same seed, so archives span several parts."""
    return random.Random(seed).randbytes(size)


def client_files(version: int, script: bytes = CLIENT_SCRIPT) -> List[Entry]:
    """The client's archive: autopatch.cfg naming the executable, the executable, and data."""
    return [(CLIENT_EXE, script, 0o755),
            ("data/readme.txt", ("client build %d\n" % version).encode(), 0o644),
            ("data/client.bin", filler_bytes("client %d" % version, 6000), 0o644)]


def build_default_content(root: str, app_version: int = 7, skin_version: int = 3,
                          composite_version: int = 2,
                          components: Optional[Dict[str, int]] = None,
                          client_script: bytes = CLIENT_SCRIPT,
                          misc: Optional[Dict[str, int]] = None) -> str:
    """Writes the default content into `root` and returns it; `client_script` is the client
    executable (MARKER_CLIENT_SCRIPT for one that reports how it was started); `misc` adds
    plain mandatory add-ons of one small archive each, by name and version."""
    components = components if components is not None else {"anims": 1, "textures": 1,
                                                            "meshes_pitch": 1}
    os.makedirs(root, exist_ok=True)
    app = os.path.join(root, "app")
    _write(os.path.join(app, "defaults.cfg"),
           settings_bytes({"version": app_version, "title": "Application"}))
    cfg = settings_bytes({"EXE_NAME": CLIENT_EXE})
    _write(os.path.join(app, "app_x11i86.tar.gz"),
           tar_gz([("autopatch.cfg", cfg, 0o644)] + client_files(app_version, client_script)))

    write_add_on(os.path.join(root, "skins", "viredudi"), "skin.cfg",
                 {"internal_version": skin_version, "name": "Viredudi",
                  "description": "The default skin", "display_version": "1.0"},
                 "viredudi.tar.gz",
                 [("colours.cfg", settings_bytes({"background": "FF202020"}), 0o644),
                  ("images/banner.bin", filler_bytes("skin %d" % skin_version, 2000), 0o644)])

    match = os.path.join(root, "match3d")
    write_add_on(match, "defaults.cfg",
                 {"version": composite_version, "title": "3D Match View",
                  "description": "Watch matches in 3D"},
                 "match3d.tar.gz", [], logo=gradient_logo())
    for name, version in components.items():
        write_add_on(os.path.join(match, name), "defaults.cfg", {"version": version},
                     name + ".tar.gz",
                     [("%s/part.bin" % name, filler_bytes("%s %d" % (name, version), 1500), 0o644)])

    for name, version in (misc or {}).items():
        write_add_on(os.path.join(root, name), "defaults.cfg", {"version": version, "title": name},
                     name + ".tar.gz", [("data.bin", filler_bytes("%s %d" % (name, version), 1500), 0o644)])
    _write(os.path.join(root, "mandatory_add_ons.txt"),
           b"".join(name.encode("latin-1") + b"\n" for name in ["app", "viredudi", "match3d"] + list(misc or {})))
    return root


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Write a small content folder for the patch server.")
    parser.add_argument("folder", help="folder to create (missing or empty)")
    parser.add_argument("--marker-client", action="store_true",
                        help="a client that writes how it was started into $%s" % MARKER_VARIABLE)
    parser.add_argument("--app-version", type=int, default=7, help="the client's version (default 7)")
    parser.add_argument("--misc", action="append", default=[], metavar="NAME=VERSION",
                        help="a plain mandatory add-on NAME at VERSION (may be given more than once)")
    args = parser.parse_args(argv)
    misc = {}
    for given in args.misc:
        name, _, version = given.partition("=")
        if not name or not version.isdigit():
            parser.error("--misc takes NAME=VERSION, not %r" % given)
        misc[name] = int(version)
    if os.path.exists(args.folder) and (not os.path.isdir(args.folder) or os.listdir(args.folder)):
        print("make_content: %s exists and is not an empty folder" % args.folder, file=sys.stderr)
        return 2
    build_default_content(args.folder, app_version=args.app_version,
                          client_script=MARKER_CLIENT_SCRIPT if args.marker_client else CLIENT_SCRIPT, misc=misc)
    print("content written to %s" % args.folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
