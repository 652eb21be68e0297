#!/usr/bin/env python3
"""Writes the stream fuzzer's seed corpus (tests/fuzz/stream-corpus/) in the byte format that
tests/fuzz/StreamFuzzer.cpp reads: an opcode byte, then the operation's own bytes."""
import os
import struct

PARAM, MIDI, TRANSPORT, STATE, EDITOR, PREPARE, AUDIO = 0, 3, 5, 6, 7, 8, 9
# Parameter indices in creation order.
FEEDBACK, TIME_UNIT, TIME_MS, MOD_AMOUNT, SHAPE, ROUTING, FX_TYPE, SATURATION, MIDI_IMP, MIDI_TAP = 7, 10, 13, 18, 26, 32, 33, 36, 42, 43


def u16(v):
    return struct.pack('<H', v & 0xffff)


def param(index, normalised=None, raw=None, nan=False, gesture=True):
    if nan:
        body = bytes([1])
    elif raw is not None:
        body = bytes([0]) + struct.pack('<f', raw)
    else:
        body = bytes([4]) + u16(round(normalised * 65535))
    return bytes([PARAM, index]) + body + bytes([1 if gesture else 0])


def midi(*events):
    out = bytes([MIDI, len(events) - 1])
    for kind, position, channel, a, b, extra in events:
        out += u16(position) + bytes([channel - 1, a, b, kind]) + extra
    return out


def note_on(position, note=60, velocity=100):
    return (0, position, 1, note, velocity, b'')


def sysex(position, payload):
    return (7, position, 1, len(payload), 0, bytes(payload))


def clock(position):
    return (4, position, 1, 0, 0, b'')


def controller(position, number, value):
    return (2, position, 1, number, value, b'')


def number(kind, value=0):
    """kind 1 NaN, 2 +inf, 3 -inf, 5 1e300, 6 zero, 7 value*scale/64 (u16)."""
    return bytes([kind]) + (u16(value) if kind in (4, 7) else b'')


def transport(playing=True, bpm=None, ppq=None, samples=None, signature=None):
    flags = 1 | (2 if playing else 0)
    body = b''
    if bpm is not None:
        flags |= 16
        body += bpm
    if ppq is not None:
        flags |= 32
        body += ppq
    if samples is not None:
        flags |= 64
        body += struct.pack('<q', samples) + number(7, 64) + number(6)
    if signature is not None:
        flags |= 128
        body += bytes([signature[0] & 0xff, signature[1] & 0xff]) + number(6) + number(7, 256)
    return bytes([TRANSPORT, flags]) + body


def audio(samples, seed=1, amplitude=8, poisons=()):
    out = bytes([AUDIO, 1]) + u16(samples) + u16(seed) + bytes([amplitude - 1, len(poisons)])
    for channel, start, length, kind in poisons:
        out += bytes([channel]) + u16(start) + u16(length - 1) + bytes([kind]) + (bytes([7]) if kind == 3 else b'')
    return out


def prepare(rate_index, block, layout=0):
    return bytes([PREPARE, rate_index]) + u16(block) + bytes([layout])


seeds = {
    'plain-blocks': audio(256) + audio(256, 2) + audio(64, 3),
    'effects-and-routings': b''.join(param(FX_TYPE, t / 8) + param(ROUTING, r / 3) + audio(128, t * 4 + r)
                                     for t in range(9) for r in range(4)),
    'feedback-high-saturation': param(FEEDBACK, 1.0) + param(SATURATION, 1.0) + audio(512) * 4,
    'out-of-range': param(FEEDBACK, raw=7.5) + param(TIME_MS, raw=-3.0) + param(MIDI_TAP, raw=1.5)
                            + param(SHAPE, raw=-1e30) + audio(256),
    'midi-tap-and-impulse': param(MIDI_TAP, 1.0) + param(MIDI_IMP, 1.0)
                            + midi(note_on(10), note_on(-5), note_on(9000)) + audio(256)
                            + midi(note_on(100)) + audio(256) + audio(256),
    'midi-sysex-clock': midi(sysex(3, [0x7e, 0x7f, 0x09, 0x01]), clock(0), clock(128), controller(20, 123, 0),
                             controller(30, 64, 127)) + audio(256),
    'transport-hostile': transport(bpm=number(1)) + audio(256)
                         + transport(bpm=number(2), ppq=number(3)) + audio(256)
                         + transport(bpm=number(5), samples=-(1 << 62), signature=(0, -4)) + audio(256)
                         + transport(playing=True, bpm=number(7, 7680), ppq=number(7, 100)) + audio(256),
    'poisoned-input': audio(256, poisons=[(0, 10, 1, 0), (1, 0, 256, 1), (2, 5, 50, 2), (3, 0, 256, 3)])
                      + audio(256) + audio(256, poisons=[(0, 0, 256, 4)]),
    'oversized-and-empty': audio(0) + audio(4096) + bytes([AUDIO, 16]) + u16(0) + u16(1) + bytes([7, 0]) + audio(1),
    'state-round-trips': param(FEEDBACK, 0.8) + bytes([STATE, 0]) + audio(128)
                         + bytes([STATE, 1, 2]) + u16(40) + b'x' + u16(90) + b'\x00' + u16(7) + b'\xff' + audio(128)
                         + bytes([STATE, 2, 8]) + b'VC2!\x10\x00\x00\x00' + audio(128),
    'reprepare-layouts': audio(256) + prepare(5, 4096) + audio(4096) + prepare(0, 7, 1 | 2 | 4) + audio(100)
                         + prepare(3, 1, 2 | 8) + audio(33) + prepare(1, 0, 2 | 16) + audio(64),
    'panic-and-tap': param(FEEDBACK, 1.0) + audio(256) + bytes([EDITOR, 0]) + audio(256)
                     + bytes([EDITOR, 2]) + audio(256) + bytes([EDITOR, 2]) + audio(256) + bytes([EDITOR, 1, EDITOR, 3]) + audio(64),
    'modulated-time-units': b''.join(param(TIME_UNIT, u / 6) + param(MOD_AMOUNT, 1.0) + audio(300, u) for u in range(7)),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'stream-corpus')
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
