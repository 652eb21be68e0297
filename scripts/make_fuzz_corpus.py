#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer: real state blobs in the processor's format
(magic 0x21324356, little-endian length, one-line UTF-8 XML, zero byte)."""
import pathlib, random, struct, sys

IDS = ["drywet", "mute", "width", "polarity", "inputGain", "outputGain", "monoInput", "feedback", "xtalk",
       "levelDelta", "timeUnit", "timeMTName", "timeSmpName", "timeMS", "timeHZ", "timeBPM", "timeNN", "timeTune",
       "timeModAmt", "timeDelta", "timeLinSmoothing", "timeSmoothing", "timeSmtRatio", "lfoSync", "speedHz",
       "speedSync", "shape", "phaseDelta", "numSteps", "amAmount", "amLen", "rectSCinLFO", "FxRouting", "FxType",
       "HPF", "LPF", "Saturation", "threshold", "duckAmt", "duckRel", "duckSide", "duckKnee", "midiImp", "midiTap",
       "interpolation", "voicesteal", "Oversampling"]
DEFAULTS = [0.5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 10, 1024, 500, 50, 11, 45, 0, 0, 0, 0, 0.5, 0.25, 0, 1, 13, 0, 0,
            16, 0, 1, 0, 0, 0, 20, 20000, 0, 0, 0, 0.1, 0, 0.5, 0, 0, 1, 3, 0]


def blob(values, name="Seed", description="Fuzzer seed"):
    params = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in zip(IDS, values))
    xml = f'<?xml version="1.0" encoding="UTF-8"?> <GloamweaverParameters ProgramName="{name}" ' \
          f'ProgramDescription="{description}">{params}</GloamweaverParameters>'
    text = xml.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


def main(out):
    out = pathlib.Path(out)
    out.mkdir(parents=True, exist_ok=True)
    rng = random.Random(5)
    (out / "default.bin").write_bytes(blob(DEFAULTS, "Default program"))
    loud = list(DEFAULTS)
    for i, v in ((7, 2), (36, 1), (33, 0), (32, 2), (10, 6), (21, 0)):
        loud[i] = v
    (out / "feedback_tape.bin").write_bytes(blob(loud, "Runaway"))
    wild = [round(rng.uniform(-1, 2) * (abs(d) + 1), 3) for d in DEFAULTS]
    (out / "wild.bin").write_bytes(blob(wild, "Wild"))
    corrupt = list(DEFAULTS)
    corrupt[13], corrupt[7] = "nan", "inf"
    (out / "corrupt_values.bin").write_bytes(blob(corrupt, "Corrupt"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/corpus")
