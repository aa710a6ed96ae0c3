#!/usr/bin/env python3
"""Writes the toolkit's vector assets as one-page PDF files.

The symbol set (LumoUICommon bundle, symbols/) stands in for the system symbol
images that screens name: monochrome black drawings on a 28 x 28 point page,
tinted when they are drawn. The design system's placeholder image keeps its own
colours. Run from anywhere; the files are written next to the sources and
committed, so the build needs no Python.

    python3 ui/tools/make_pdf_assets.py
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SYMBOLS_DIR = os.path.join(HERE, "..", "common", "Resources", "symbols")
DESIGN_DIR = os.path.join(HERE, "..", "DesignSystem", "Resources")
K = 0.5523


def circle(cx, cy, r):
    k = K * r
    return (f"{cx + r} {cy} m "
            f"{cx + r} {cy + k} {cx + k} {cy + r} {cx} {cy + r} c "
            f"{cx - k} {cy + r} {cx - r} {cy + k} {cx - r} {cy} c "
            f"{cx - r} {cy - k} {cx - k} {cy - r} {cx} {cy - r} c "
            f"{cx + k} {cy - r} {cx + r} {cy - k} {cx + r} {cy} c h ")


def rounded(x, y, w, h, r):
    k = K * r
    return (f"{x + r} {y} m {x + w - r} {y} l "
            f"{x + w - r + k} {y} {x + w} {y + r - k} {x + w} {y + r} c "
            f"{x + w} {y + h - r} l "
            f"{x + w} {y + h - r + k} {x + w - r + k} {y + h} {x + w - r} {y + h} c "
            f"{x + r} {y + h} l "
            f"{x + r - k} {y + h} {x} {y + h - r + k} {x} {y + h - r} c "
            f"{x} {y + r} l "
            f"{x} {y + r - k} {x + r - k} {y} {x + r} {y} c h ")


def arc(cx, cy, r, start_deg, end_deg, steps=12):
    out = []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        out.append(f"{cx + r * math.cos(a):.3f} {cy + r * math.sin(a):.3f} {'m' if i == 0 else 'l'} ")
    return "".join(out)


STROKE = "2 w 1 J 1 j "

# Drawings in a y-down 28 x 28 space; "f*" fills even-odd, "S" strokes.
SYMBOLS = {
    "camera": rounded(2, 8, 24, 15, 3) + "9 8 m 11 5 l 17 5 l 19 8 l h " + circle(14, 15.5, 5) + circle(14, 15.5, 3) + "f*",
    "photo": rounded(2, 5, 24, 18, 3) + rounded(4, 7, 20, 14, 1.5) + "f* " + "5 20 m 11 12 l 15 17 l 18 14 l 23 20 l h f " + circle(19, 10.5, 2) + "f",
    "mic": rounded(10, 2, 8, 15, 4) + "f " + STROKE + arc(14, 12, 8, 0, 180) + "S 14 20 m 14 25 l S 10 25 m 18 25 l S",
    "mic.circle.fill": circle(14, 14, 13) + rounded(11, 6, 6, 11, 3) + "f* " + "1 g 1 G " + STROKE.replace("2 w", "1.6 w") + arc(14, 13, 5.5, 0, 180) + "S 14 18.5 m 14 22 l S",
    "message.badge": rounded(2, 7, 20, 14, 4) + "f 6 20 m 5 25 l 11 20 l h f " + circle(22.5, 6, 4.5) + "f",
    "calendar": rounded(3, 5, 22, 20, 3) + rounded(5, 11, 18, 12, 1) + "f* 8 2 m 10 2 l 10 7 l 8 7 l h f 18 2 m 20 2 l 20 7 l 18 7 l h f "
    + "".join(f"{x} {y} 3 3 re " for x in (7, 12.5, 18) for y in (13, 18)) + "f",
    "person": circle(14, 8.5, 5.5) + "f 3 26 m 3 19 8 16 14 16 c 20 16 25 19 25 26 c h f",
    "note": rounded(4, 2, 20, 24, 2.5) + rounded(6, 4, 16, 20, 1) + "f* " + STROKE.replace("2 w", "1.6 w") + "9 10 m 19 10 l S 9 14 m 19 14 l S 9 18 m 16 18 l S",
    "bubble.left.and.text.bubble.right": rounded(1, 3, 16, 11, 4) + "f 4 13 m 3 17 l 8 13 l h f " + rounded(11, 12, 16, 11, 4) + "f 24 22 m 25 26 l 20 22 l h f "
    + "1 g 14 16 10 1.5 re 14 19 7 1.5 re f",
    "location": "24 3 m 3 12 l 13 14 l 15 25 l h f",
    "figure.walk.motion": circle(16, 4.5, 3) + "f " + STROKE.replace("2 w", "2.6 w") + "15 9 m 13 17 l 17 21 l 18 26 l S 13 17 m 10 26 l S 9 12 m 15 9 l 19 14 l 22 15 l S "
    + "1.4 w 2 10 m 6 10 l S 1 14 m 5 14 l S 2 18 m 6 18 l S",
    "figure": circle(14, 4.5, 3) + "f " + STROKE.replace("2 w", "2.6 w") + "14 9 m 14 17 l S 14 17 m 10 26 l S 14 17 m 18 26 l S 7 12 m 14 10 l 21 12 l S",
    "music.note.tv": rounded(2, 4, 24, 17, 3) + rounded(4, 6, 20, 13, 1.5) + "f* 9 24 m 19 24 l 19 26 l 9 26 l h f "
    + circle(11.5, 15.5, 2) + "f 13 8 1.4 7.5 re f 13 8 m 17 9 l 17 11 l 13 10 l h f",
    "antenna.radiowaves.left.and.right": circle(14, 14, 2.5) + "f " + STROKE + arc(14, 14, 6.5, 140, 220) + "S " + arc(14, 14, 6.5, -40, 40) + "S "
    + arc(14, 14, 11, 140, 220) + "S " + arc(14, 14, 11, -40, 40) + "S",
    "hand.raised": rounded(6, 6, 3.4, 14, 1.7) + "f " + rounded(10, 2, 3.4, 16, 1.7) + "f " + rounded(14, 3, 3.4, 15, 1.7) + "f " + rounded(18, 6, 3.4, 12, 1.7) + "f "
    + "6 14 m 21.4 14 l 22 21 l 19 26 l 11 26 l 7 22 l 3 17 l 4 15.5 l 6 16.5 l h f",
    "faceid": STROKE + "3 9 m 3 3 l 9 3 l S 19 3 m 25 3 l 25 9 l S 3 19 m 3 25 l 9 25 l S 19 25 m 25 25 l 25 19 l S 10 10 m 10 12 l S 18 10 m 18 12 l S "
    + "14 10 m 14 16 l 12.5 16 l S " + arc(14, 14, 6, 35, 145) + "S",
    "questionmark.square": rounded(2, 2, 24, 24, 4) + rounded(4, 4, 20, 20, 2.5) + "f* " + STROKE.replace("2 w", "2.6 w") + arc(14, 11, 4, 180, 360 + 90) + "14 15 m 14 17 l S "
    + circle(14, 21, 1.6) + "f",
    # The stereo player's controls.
    "play.circle.fill": circle(14, 14, 13) + "11 8 m 20.5 14 l 11 20 l h f*",
    "pause.circle.fill": circle(14, 14, 13) + "9.5 8 3.5 12 re 15 8 3.5 12 re f*",
    "rectangle": rounded(2, 6, 24, 16, 3) + rounded(4, 8, 20, 12, 1.5) + "f*",
    "rectangle.split.2x1.fill": rounded(2, 6, 11.5, 16, 3) + "f " + rounded(14.5, 6, 11.5, 16, 3) + "f",
    "left": STROKE.replace("2 w", "4 w") + "18 5 m 9 14 l 18 23 l S",
    "right": STROKE.replace("2 w", "4 w") + "10 5 m 19 14 l 10 23 l S",
    "arrow.down.left.and.arrow.up.right": STROKE + "7 21 m 21 7 l S 15 6 m 22 6 l 22 13 l S 6 15 m 6 22 l 13 22 l S",
    "arrow.up.right.and.arrow.down.left": STROKE + "23 5 m 16 12 l S 16 6 m 16 12 l 22 12 l S 5 23 m 12 16 l S 6 16 m 12 16 l 12 22 l S",
    # The camera screen: the stereo headset (outline, and filled with a play
    # badge), the turn-to-landscape hint and the no-camera placeholder.
    "visionpro": "8 7 m 20 7 l 24 7 26 10 26 14 c 26 18 24 21 20 21 c 17.5 21 16.5 17.5 14 17.5 c 11.5 17.5 10.5 21 8 21 c "
    "4 21 2 18 2 14 c 2 10 4 7 8 7 c h "
    "8.5 9 m 19.5 9 l 22.5 9 24 11 24 14 c 24 17 22.5 19 20 19 c 18 19 17 15.5 14 15.5 c 11 15.5 10 19 8 19 c "
    "5.5 19 4 17 4 14 c 4 11 5.5 9 8.5 9 c h f*",
    "visionpro.slash": "8 7 m 20 7 l 24 7 26 10 26 14 c 26 18 24 21 20 21 c 17.5 21 16.5 17.5 14 17.5 c 11.5 17.5 10.5 21 8 21 c "
    "4 21 2 18 2 14 c 2 10 4 7 8 7 c h "
    "8.5 9 m 19.5 9 l 22.5 9 24 11 24 14 c 24 17 22.5 19 20 19 c 18 19 17 15.5 14 15.5 c 11 15.5 10 19 8 19 c "
    "5.5 19 4 17 4 14 c 4 11 5.5 9 8.5 9 c h f* "
    + "1 g 1 G 6 w 1 J 3 3 m 25 25 l S 0 G 2.2 w 3 3 m 25 25 l S",
    "visionpro.badge.play.fill": "6 3 m 18 3 l 21.5 3 23 6 23 10 c 23 14 21 17 17.5 17 c 15.3 17 14.3 14 12 14 c "
    "9.7 14 8.7 17 6.5 17 c 3 17 1 14 1 10 c 1 6 2.5 3 6 3 c h f "
    + "1 g " + circle(21, 20.5, 7.5) + "f 0 g " + circle(21, 20.5, 6) + "f 1 g 19 17.2 m 24.6 20.5 l 19 23.8 l h f",
    "rectangle.portrait.rotate": rounded(4, 8, 12, 18, 2.5) + rounded(6, 10, 8, 14, 1) + "f* " + STROKE
    + arc(12, 16, 12, -80, -15) + "S 20.5 10.5 m 23.6 13.5 l 26.5 10 l S",
    "video.slash": rounded(2, 8, 17, 13, 3) + "f 19 13 m 26 9 l 26 20 l 19 16 l h f "
    + "1 g 1 G 6 w 1 J 3 3 m 25 25 l S 0 G 2.2 w 3 3 m 25 25 l S",
}


def write_pdf(path, width, height, content):
    stream = f"1 0 0 -1 0 {height} cm 0 g 0 G " + content
    data = stream.encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] /Contents 4 0 R /Resources << >> >>".encode("ascii"),
        b"<< /Length " + str(len(data)).encode("ascii") + b" >>\nstream\n" + data + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode("ascii") + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode("ascii")
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode("ascii")
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode("ascii")
    with open(path, "wb") as handle:
        handle.write(out)


def placeholder():
    # A stereo pair motif: two overlapping discs on a rounded grey card.
    return ("0.18 0.18 0.19 rg " + rounded(0, 0, 160, 120, 16) + "f "
            "0.04 0.52 1 rg " + circle(64, 60, 30) + "f "
            "1 0.27 0.23 rg " + circle(96, 60, 30) + "f "
            "0.56 0.56 0.58 rg " + rounded(48, 98, 64, 6, 3) + "f")


def main():
    os.makedirs(SYMBOLS_DIR, exist_ok=True)
    for name, content in SYMBOLS.items():
        write_pdf(os.path.join(SYMBOLS_DIR, name + ".pdf"), 28, 28, content)
    write_pdf(os.path.join(DESIGN_DIR, "spePlaceholder.pdf"), 160, 120, placeholder())


if __name__ == "__main__":
    main()
