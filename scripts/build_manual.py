#!/usr/bin/python3
"""Builds the user manual from docs/manual.md: a self-contained HTML file (images inlined)
and, with WeasyPrint, the PDF that the editor's "?" button opens.

    build_manual.py SOURCE_DIR OUTPUT_DIR
"""
import base64
import pathlib
import re
import sys

import markdown

source, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
docs = source / "docs"
# Pictures named in the manual, looked up in docs/ and then where the renderer keeps its plot.
search = [docs, source / "tools" / "render"]

STYLE = """
body { font-family: 'DejaVu Sans', sans-serif; font-size: 10.5pt; line-height: 1.45; color: #111;
       max-width: 46em; margin: 2em auto; }
h1 { font-size: 20pt; } h2 { font-size: 14pt; margin-top: 1.6em; } h3 { font-size: 12pt; }
img { max-width: 100%; } code, pre { font-family: 'DejaVu Sans Mono', monospace; font-size: 9pt; }
pre { background: #f0f0f0; padding: 0.6em; white-space: pre-wrap; }
table { border-collapse: collapse; font-size: 9pt; } td, th { border: 1px solid #999; padding: 2px 6px; }
@page { size: A4; margin: 18mm; }
"""


def inline_image(match):
    name = match.group(2)
    for folder in search:
        picture = folder / name
        if picture.is_file():
            data = base64.b64encode(picture.read_bytes()).decode("ascii")
            return f'{match.group(1)}data:image/png;base64,{data}"'
    sys.exit(f"build_manual.py: picture {name} not found")


text = (docs / "manual.md").read_text(encoding="utf-8")
body = markdown.markdown(text, extensions=["tables", "fenced_code"])
body = re.sub(r'(<img[^>]*src=")([^"]+\.png)"', inline_image, body)
html = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Gloamweaver User Manual</title>
<style>{STYLE}</style></head><body>
{body}
</body></html>
"""

output.mkdir(parents=True, exist_ok=True)
html_file = output / "Gloamweaver User Manual.html"
html_file.write_text(html, encoding="utf-8")

try:
    from weasyprint import HTML
except ImportError:
    print("build_manual.py: WeasyPrint missing, only the HTML manual was built", file=sys.stderr)
    sys.exit(0)

HTML(string=html, base_url=str(docs)).write_pdf(output / "Gloamweaver User Manual.pdf")
