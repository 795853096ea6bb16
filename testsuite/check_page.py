#!/usr/bin/env python3
"""Checks a batch page as a browser would read it (usage: check_page.py INDEX.html):
every link and image source is relative with no scheme and names a file that
exists; every SVG map it shows is well-formed XML; every GeoJSON and TSV beside
it parses."""
import html.parser
import json
import os
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree

page = sys.argv[1]
folder = os.path.dirname(os.path.abspath(page))


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links, self.ids, self.scripts = [], set(), 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script" or any(name.startswith("on") for name in attrs):
            self.scripts += 1
        if "id" in attrs:
            self.ids.add(attrs["id"])
        for name in ("href", "src"):
            if name in attrs:
                self.links.append(attrs[name])


parser = Links()
with open(page, encoding="utf-8") as f:
    parser.feed(f.read())
problems = []
if parser.scripts:
    problems.append(f"{parser.scripts} script elements or event attributes")
for link in parser.links:
    parts = urllib.parse.urlsplit(link)
    if parts.scheme or parts.netloc:
        problems.append(f"a link with a scheme or host: {link!r}")
    elif link.startswith("#"):
        if link[1:] not in parser.ids:
            problems.append(f"a link to a missing anchor: {link!r}")
    elif not (link.startswith("./") or link.startswith("../")):
        problems.append(f"a link that does not start with ./ or ../: {link!r}")
    elif not os.path.exists(os.path.join(folder, urllib.parse.unquote_to_bytes(parts.path).decode("utf-8", "surrogateescape"))):
        problems.append(f"a link to a missing file: {link!r}")
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    try:
        if name.endswith(".svg"):
            ElementTree.parse(path)
        elif name.endswith(".geojson"):
            with open(path, encoding="utf-8") as f:
                json.load(f)
        elif name.endswith(".tsv"):
            with open(path, encoding="utf-8") as f:
                f.read()
    except Exception as error:  # noqa: BLE001 - any parse failure is the finding
        problems.append(f"{name!r} does not parse: {error}")
for problem in problems:
    print(problem)
print(f"{len(parser.links)} links checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
