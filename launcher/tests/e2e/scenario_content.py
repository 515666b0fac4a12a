#!/usr/bin/env python3
"""Content folders for the launcher's whole-program scenarios: the patch server's default content
with the marker-writing client, and the variants a scenario needs.

Run:  python3 scenario_content.py DIR [--exe-name NAME | --no-exe-name | --long-exe-name N] [--no-exe] [--escape]
                                      [--client-bytes N] [--app-version N] [--truncate-client]
                                      [--components N] [--match-description TEXT]
                                      [--match-title TEXT] [--match-description-lines FIRST COUNT]
                                      [--exe-mode OCTAL] [--extra-add-ons N] [--extra-version N]
                                      [--app-description TEXT]

Texts are written to the files in ISO 8859-1, as the system's own text files hold them."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "patch_server"))

import make_content  # noqa: E402

# Where an archive with "../" entries would write: beside the add-ons folder, and further up.
ESCAPES = ["../escaped_one.txt", "../../escaped_two.txt", "data/../../../escaped_three.txt"]


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--exe-name", help="EXE_NAME of the client's autopatch.cfg")
    parser.add_argument("--no-exe-name", action="store_true", help="autopatch.cfg without EXE_NAME")
    parser.add_argument("--long-exe-name", type=int, default=0,
                        help="EXE_NAME of N letters (past what a command line holds), and the program named "
                             "by its first 255: the name a reader that cut it to its field would start")
    parser.add_argument("--no-exe", action="store_true", help="the archive lacks the executable")
    parser.add_argument("--escape", action="store_true", help="the client archive holds '../' entries")
    parser.add_argument("--client-bytes", type=int, default=0,
                        help="extra data in the client archive that does not compress")
    parser.add_argument("--app-version", type=int, default=7)
    parser.add_argument("--components", type=int, default=3,
                        help="how many components the composite add-on has (1 to 3)")
    parser.add_argument("--truncate-client", action="store_true",
                        help="serve the first half of the client archive only")
    parser.add_argument("--match-description",
                        help="the description the server sends for the composite add-on")
    parser.add_argument("--match-title", help="the composite add-on's title")
    parser.add_argument("--app-description",
                        help="the description the server sends for the client, shown while it downloads")
    parser.add_argument("--match-description-lines", nargs=2, metavar=("FIRST", "COUNT"),
                        help="a description file of COUNT lines for the composite add-on: FIRST, then "
                             "\"Line 2\" to \"Line COUNT\"")
    parser.add_argument("--exe-mode", type=lambda text: int(text, 8),
                        help="the client program's mode bits in its archive (octal), as an archive made "
                             "elsewhere may give them")
    parser.add_argument("--extra-add-ons", type=int, default=0,
                        help="N more mandatory add-ons of one small archive each, \"extra1\" to \"extraN\"")
    parser.add_argument("--extra-version", type=int, default=1, help="the version of the extra add-ons")
    args = parser.parse_args(argv)

    components = dict(list({"anims": 1, "textures": 1, "meshes_pitch": 1}.items())[:args.components])
    root = make_content.build_default_content(args.folder, app_version=args.app_version, components=components,
                                              client_script=make_content.MARKER_CLIENT_SCRIPT)
    if args.match_description is not None:
        settings_path = os.path.join(root, "match3d", "defaults.cfg")
        with open(settings_path, "rb") as f:
            settings = f.read().replace(b"\tWatch matches in 3D\n",
                                        b"\t" + args.match_description.encode("latin-1") + b"\n")
        with open(settings_path, "wb") as f:
            f.write(settings)
    if args.match_title is not None or args.match_description_lines is not None:
        settings_path = os.path.join(root, "match3d", "defaults.cfg")
        with open(settings_path, "rb") as f:
            settings = f.read()
        if args.match_title is not None:
            settings = settings.replace(b"\t3D Match View\n", b"\t" + args.match_title.encode("latin-1") + b"\n")
        if args.match_description_lines is not None:
            first, count = args.match_description_lines[0], int(args.match_description_lines[1])
            lines = [first] + ["Line %d" % n for n in range(2, count + 1)]
            with open(os.path.join(root, "match3d", "about.txt"), "wb") as f:
                f.write("".join(line + "\n" for line in lines).encode("latin-1"))
            settings = settings.replace(b"description\n\tWatch matches in 3D\n",
                                        b"description_file\n\tabout.txt\n")
        with open(settings_path, "wb") as f:
            f.write(settings)
    if args.app_description is not None:
        with open(os.path.join(root, "app", "defaults.cfg"), "ab") as f:
            f.write(b"description\n\t" + args.app_description.encode("latin-1") + b"\n")
    for n in range(1, args.extra_add_ons + 1):
        name = "extra%d" % n
        make_content.write_add_on(os.path.join(root, name), "defaults.cfg",
                                  {"version": args.extra_version, "title": "Extra add-on %d" % n},
                                  name + ".tar.gz", [("%s/data.bin" % name, b"extra %d\n" % n, 0o644)])
        with open(os.path.join(root, "mandatory_add_ons.txt"), "ab") as f:
            f.write(name.encode("latin-1") + b"\n")
    archive_path = os.path.join(root, "app", "app_x11i86.tar.gz")
    if args.truncate_client:
        with open(archive_path, "rb") as f:
            whole = f.read()
        with open(archive_path, "wb") as f:
            f.write(whole[:len(whole) // 2])
    plain = not (args.exe_name or args.no_exe_name or args.long_exe_name or args.no_exe or args.escape
                 or args.client_bytes or args.exe_mode is not None)
    if plain:
        return 0
    settings = {} if args.no_exe_name else {"EXE_NAME": args.exe_name or make_content.CLIENT_EXE}
    if args.long_exe_name:
        settings["EXE_NAME"] = "q" * args.long_exe_name
    # The executable under the name the settings give, so that only what the scenario changes
    # differs from the default.
    files = make_content.client_files(args.app_version, make_content.MARKER_CLIENT_SCRIPT)
    exe_name = settings.get("EXE_NAME", "qnd.exe")[:255]
    if "/" not in exe_name:
        files[0] = (exe_name, files[0][1], files[0][2] if args.exe_mode is None else args.exe_mode)
    if args.no_exe or "/" in exe_name:
        files = files[1:]
    if args.escape:
        files += [(name, b"outside\n", 0o644) for name in ESCAPES]
    if args.client_bytes:
        files.append(("data/large.bin", make_content.filler_bytes("large", args.client_bytes), 0o644))
    # A name past 100 bytes needs the GNU form's long names.
    archive = make_content.tar_gz([("autopatch.cfg", make_content.settings_bytes(settings), 0o644)] + files,
                                  "gnu" if len(exe_name) > 100 else "ustar")
    with open(archive_path, "wb") as f:
        f.write(archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
