#!/usr/bin/python3
"""Gives the page's own text files CRLF line ends (the plug-in embeds them byte for byte).

Usage: tools/crlf-page-text.py   (rewrites the files under Source/ui/public in place)
"""
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Source", "ui", "public")
FILES = ["index.html", "css/styles.css", "css/eb-garamond.css", "js/app.js", "js/i18n.js"]

for relative in FILES:
    path = os.path.join(ROOT, relative)
    with open(path, "rb") as f:
        data = f.read()
    fixed = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    if fixed != data:
        with open(path, "wb") as f:
            f.write(fixed)
        print("fixed " + relative)
