#!/usr/bin/python3
"""Writes the manual as one HTML page: manual_html.py MANUAL.md OUT.html"""
import os
import sys

import markdown

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8") as f:
    body = markdown.markdown(f.read(), extensions=["attr_list", "fenced_code", "tables", "toc"],
                             extension_configs={"toc": {"toc_depth": "2-3"}}, output_format="html")
page = f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillon: the manual</title>
<style>
body {{ font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.45; }}
code, pre {{ font-family: monospace; background: #f3f3f3; }}
pre {{ padding: 0.5em; overflow-x: auto; }}
table {{ border-collapse: collapse; }} td, th {{ border: 1px solid #ccc; padding: 0.2em 0.5em; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""
# Written whole or not at all, so that a failed run leaves no half page for the build to take as made.
with open(target + ".tmp", "w", encoding="utf-8") as f:
    f.write(page)
os.replace(target + ".tmp", target)
