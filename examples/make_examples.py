#!/usr/bin/env python3
"""Writes the demo's example data: a note box, a web page with local pictures, and a URL cache.

The box's tree file is written here by hand from the documented node layout (not by the
collector), so the demo starts from a box as the note application itself would have left it.
Run it again to regenerate; the output is deterministic.
"""
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height, color):
    """A solid-colour RGB picture in PNG form."""
    raw = b"".join(b"\x00" + bytes(color) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


class Node:
    def __init__(self, text, kind="", content="", image=0, selected=0, children=()):
        self.text, self.kind, self.content = text.encode(), kind.encode(), content.encode()
        self.image, self.selected, self.children = image, selected, list(children)

    def entry(self):
        text = self.text[:255]
        record = struct.pack("<iiiiBBiiiiiB", self.image, self.selected, -1, -1, 0, 0, 0, 0,
                             len(self.content), len(self.kind), len(self.children), len(text))
        record += text
        out = struct.pack("<i", len(record)) + record + self.content + self.kind
        return out + b"".join(child.entry() for child in self.children)


def tree_file(nodes):
    return struct.pack("<i", len(nodes)) + b"".join(node.entry() for node in nodes)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    # The page: local pictures beside it, remote pictures in the URL cache, relative links.
    page_dir = os.path.join(HERE, "page")
    write(os.path.join(page_dir, "images", "hills.png"), png(48, 32, (90, 140, 60)))
    write(os.path.join(page_dir, "images", "path.png"), png(32, 32, (150, 120, 80)))
    write(os.path.join(page_dir, "index.htm"), b"""<html>
<head><title>A walk in the hills</title></head>
<body background="images/path.png">
<h1>A walk in the hills</h1>
<p>We left the village at dawn and followed the old path up the valley.</p>
<img src="images/hills.png" alt="The hills at dawn">
<p>By noon we reached the lake.</p>
<IMG SRC=gallery/lake.png alt="The lake">
<img src="http://photos.example.org/gallery/summit.png" alt="Not in the cache">
<p>Read <a href="more.htm">more walks</a> or the <a href=map.htm>map</a>.</p>
</body>
</html>
""".replace(b"\n", b"\r\n"))
    write(os.path.join(page_dir, "info.txt"),
          b"C:\\Pages\\Walk\\index.htm\r\nhttp://photos.example.org/gallery/lake.png\r\n")
    write(os.path.join(page_dir, "links.txt"),
          b"http://walks.example.org/more.htm\r\nhttp://walks.example.org/map.htm\r\n")

    cache_dir = os.path.join(HERE, "urlcache")
    write(os.path.join(cache_dir, "lake[1].png"), png(40, 24, (60, 110, 190)))
    write(os.path.join(cache_dir, "index"),
          b"http://photos.example.org/gallery/lake.png\tlake[1].png\n")

    # The box: a few folders with identifiers, a text page and an HTML page already stored.
    box_dir = os.path.join(HERE, "box")
    stored_page = b"<html><body><h1>Bird list</h1><p>Robin, wren, blackbird.</p></body></html>"
    entry = "{6B1F0C52-9D3E-4A7B-8C21-0E5F4D3A2B19}.htm"
    os.makedirs(box_dir, exist_ok=True)
    with zipfile.ZipFile(os.path.join(box_dir, "document.dat"), "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(entry, date_time=(2026, 11, 30, 9, 15, 0))
        info.comment = b"C:\\Temp\\Vexil\\birds.htm"
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, stored_page)
    tree = [
        Node("Travel", "folder", "{1E6A3C90-4B7D-4F21-9A3E-5C8B0D2F7E14}", 6, 7, [
            Node("Hills and lakes", "folder", "{7C2D9E41-0A5B-4C68-B3F1-2E9D8A6C4B07}", 6, 7),
            Node("Packing list", "text", "Boots\r\nMap\r\nWater", 0, 2),
        ]),
        Node("Nature", "folder", "{2F8B4D16-3C9A-4E57-8D02-6A1E7B5C9F38}", 6, 7, [
            Node("Bird list", "htmlfiles", entry + "\r\n", 1, 1),
        ]),
        Node("Inbox", "systemfolder", "{A3D85F0C-27B4-4E19-8D6A-5C0E92F7B341}", 5, 5),
    ]
    write(os.path.join(box_dir, "document.tvw"), tree_file(tree))


if __name__ == "__main__":
    main()
