#!/usr/bin/env python3
"""Seeds a history folder with many captures for the history window's tests, benchmark and
screenshots: one folder per capture in its month folder, with its meta.json and a small PNG.

    seed-history.py HISTORY_ROOT [--count 10000] [--size 320x200] [--movie FILE] [--seed 1]

Every tenth capture is a recording (a copy of --movie when given, else a file that does not
decode), every 25th an opened image; the dates go back from now, a few captures an hour.
Prints the number of folders written.
"""
import argparse
import datetime
import json
import os
import random
import shutil
import struct
import uuid
import zlib

APPS = [("Files", "Documents — Project notes"), ("Firefox", "Café menu — Mozilla Firefox"),
        ("Terminal", "~/src/brackwen"), ("Text Editor", "Résumé.txt"), ("Calendar", "Week 50"),
        ("Gimp", "Untitled"), (None, None)]


def png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height, 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--size", default="320x200", help="the pictures' pixel size")
    parser.add_argument("--movie")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    width, height = (int(side) for side in args.size.split("x"))
    pictures = [png(width, height, (rng.randrange(256), rng.randrange(256), rng.randrange(256))) for _ in range(16)]
    for index in range(args.count):
        date = now - datetime.timedelta(minutes=17 * index + 1)
        ident = str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()
        app, window = APPS[index % len(APPS)]
        record = {"id": ident, "date": date.strftime("%Y-%m-%dT%H:%M:%S.000Z"), "mode": "area",
                  "pixelWidth": width, "pixelHeight": height, "scale": 1}
        if app:
            record["appName"] = app
            record["windowTitle"] = window
        name = "capture.png"
        if index % 10 == 5:
            record["mode"] = "recording"
            record["fileName"] = name = "capture.mp4"
            record["duration"] = 3725.0 if index % 20 == 5 else 12.5
        elif index % 25 == 3:
            record["mode"] = "import"
            record.pop("appName", None)
            record.pop("windowTitle", None)
            record["sourceName"] = "Clipboard"
        folder = os.path.join(args.root, date.strftime("%Y-%m"), ident)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "meta.json"), "w", encoding="utf-8") as meta:
            json.dump(record, meta, ensure_ascii=False, indent=2)
        target = os.path.join(folder, name)
        if name == "capture.png":
            with open(target, "wb") as picture:
                picture.write(pictures[index % len(pictures)])
        elif args.movie:
            shutil.copyfile(args.movie, target)
        else:
            with open(target, "wb") as movie:
                movie.write(b"not a movie")
    print(args.count)


if __name__ == "__main__":
    main()
