#!/usr/bin/env python3
"""Helpers of the Ardour test (ardour_test.sh), standard library only.

  ardour_session.py click OUT.wav [LAYOUT]         writes a click track (LAYOUTS below)
  ardour_session.py add-region SESSION.ardour WAV  puts the click file into the session
  ardour_session.py echoes EXPORT.wav [LAYOUT]     prints the echo delay of every click
  ardour_session.py notes [LAYOUT]                 prints the clicks as notes, "<beat> <tick>"
  ardour_session.py session-range SESSION.ardour   sets the session range to the clicks' length
  ardour_session.py impulses EXPORT.wav [LAYOUT]   prints the echo delay of every one-sample
                                                   impulse (the plugin's MIDI test impulse)

Ardour's Lua has no audio import, so the click file goes into the session as Ardour's own
import leaves it: the file in interchange/<name>/audiofiles/, a Source, a whole-file Region,
a Region on the track's playlist, and a session range that covers it.
"""
import struct
import sys
import wave
import xml.etree.ElementTree as ET

RATE = 48000
LENGTH_SECONDS = 25
CLICK_SAMPLES = 8                             # a short pulse: a 5-point median keeps it
SUPERCLOCKS_PER_SECOND = 282240000            # Ardour 7's audio time unit


def seconds_at_beat(beat):
    """The session's tempo map: 100 bpm, and 140 bpm from 12 s (beat 20) on."""
    return beat * 0.6 if beat <= 20 else 12.0 + (beat - 20) * 60.0 / 140.0


def ticks_at_seconds(t):
    """The inverse, in ticks of 1/1920 beat."""
    beats = t / 0.6 if t <= 12.0 else 20 + (t - 12.0) * 140.0 / 60.0
    return round(beats * 1920)


LAYOUTS = {
    # A click every 2 s: 1, 3, ..., 23 s.
    "train": [1.0 + 2.0 * k for k in range(12)],
    # Clicks on beats 1 and 3 of every 4/4 bar (beats 4, 6, ..., 18 at 100 bpm and, a bar
    # after the change, 24, 26, ..., 46 at 140 bpm): a plugin LFO of one bar that follows
    # the host's musical position is at one phase on every first beat and at the opposite
    # one on every third.
    "bars": [seconds_at_beat(b) for b in list(range(4, 20, 2)) + list(range(24, 48, 2))],
}


def write_click(path, layout):
    frames = [0] * (RATE * LENGTH_SECONDS)
    for t in LAYOUTS[layout]:
        start = round(t * RATE)
        for i in range(CLICK_SAMPLES):
            frames[start + i] = 16384  # half scale
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(frames), *frames))


def add_region(session_file, wav_name):
    tree = ET.parse(session_file)
    root = tree.getroot()
    next_id = max(int(e.get("id")) for e in root.iter() if (e.get("id") or "").isdigit()) + 1000
    source_id, whole_id, region_id = str(next_id), str(next_id + 1), str(next_id + 2)
    length = "a%d" % (LENGTH_SECONDS * SUPERCLOCKS_PER_SECOND)

    sources = root.find("Sources")
    ET.SubElement(sources, "Source", {
        "name": wav_name, "type": "audio", "flags": "", "id": source_id, "captured-for": "",
        "channel": "0", "origin": wav_name, "gain": "1"})

    def region(parent, rid, whole):
        return ET.SubElement(parent, "Region", {
            "name": "click" if whole else "click.1", "muted": "0", "opaque": "1", "locked": "0",
            "video-locked": "0", "automatic": "0", "whole-file": "1" if whole else "0",
            "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
            "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
            "start": "a0", "length": length + "@a0", "position": "a0", "sync-position": "a0",
            "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1", "shift": "1",
            "layering-index": "0", "tags": "", "envelope-active": "0", "default-fade-in": "0",
            "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
            "scale-amplitude": "1", "id": rid, "type": "audio", "first-edit": "nothing",
            "source-0": source_id, "master-source-0": source_id, "channels": "1"})

    region(root.find("Regions"), whole_id, True)
    playlists = [p for p in root.find("Playlists") if p.get("type") == "audio"]
    if len(playlists) != 1:
        sys.exit("expected one audio playlist, found %d" % len(playlists))
    region(playlists[0], region_id, False)

    set_session_range(root, next_id + 3)
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def set_session_range(root, location_id):
    locations = root.find("Locations")
    for old in [l for l in locations if "IsSessionRange" in (l.get("flags") or "")]:
        locations.remove(old)
    ET.SubElement(locations, "Location", {
        "id": str(location_id), "name": "session", "start": "a0",
        "end": "a%d" % ((LENGTH_SECONDS + 1) * SUPERCLOCKS_PER_SECOND),
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})


def session_range(session_file):
    tree = ET.parse(session_file)
    root = tree.getroot()
    set_session_range(root, max(int(e.get("id")) for e in root.iter() if (e.get("id") or "").isdigit()) + 1000)
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def read_mono(path):
    """The first channel of a 16- or 24-bit PCM file, as floats."""
    with wave.open(path, "rb") as f:
        channels, width, n = f.getnchannels(), f.getsampwidth(), f.getnframes()
        raw = f.readframes(n)
        rate = f.getframerate()
    step = channels * width
    scale = float(1 << (8 * width - 1))
    out = []
    for i in range(0, len(raw) - step + 1, step):
        b = raw[i:i + width]
        out.append(int.from_bytes(b, "little", signed=True) / scale)
    return out, rate


def median_peak(x, begin, end):
    """Index of the largest |x| in [begin, end) after a 5-point median of |x|: one garbage
    sample (which Ardour 7.3's exports sometimes hold) cannot win over the 8-sample pulse."""
    best, at = -1.0, begin
    for i in range(max(begin, 2), min(end, len(x) - 2)):
        m = sorted(abs(v) for v in x[i - 2:i + 3])[2]
        if m > best:
            best, at = m, i
    return at, best


def echoes(path, layout):
    x, rate = read_mono(path)
    for t in LAYOUTS[layout]:
        c = round(t * rate)
        dry, dry_level = median_peak(x, c - rate // 100, c + rate // 50)
        echo, echo_level = median_peak(x, dry + rate // 10, dry + (6 * rate) // 10)
        print("%.3f %.3f %.4f %.4f" % (t, (echo - dry) * 1000.0 / rate, dry_level, echo_level))


def impulses(path, layout):
    """Plain peaks, no median: the MIDI test impulse is one sample long. A garbage sample in
    one of a note's windows can therefore spoil that note's figure (the caller allows one)."""
    x, rate = read_mono(path)

    def peak(begin, end):
        at = max(range(max(begin, 0), min(end, len(x))), key=lambda i: abs(x[i]))
        return at, abs(x[at])

    for t in LAYOUTS[layout]:
        c = round(t * rate)
        dry, dry_level = peak(c - rate // 200, c + rate // 40)
        echo, echo_level = peak(dry + rate // 10, dry + (6 * rate) // 10)
        print("%.3f %.3f %.4f %.4f" % (t, (echo - dry) * 1000.0 / rate, dry_level, echo_level))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "click":
        write_click(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "train")
    elif command == "add-region":
        add_region(sys.argv[2], sys.argv[3])
    elif command == "notes":
        for t in LAYOUTS[sys.argv[2] if len(sys.argv) > 2 else "train"]:
            print("%d %d" % divmod(ticks_at_seconds(t), 1920))
    elif command == "session-range":
        session_range(sys.argv[2])
    elif command == "impulses":
        impulses(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "train")
    elif command == "echoes":
        echoes(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "train")
    else:
        sys.exit("unknown command " + command)
