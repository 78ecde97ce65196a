#!/usr/bin/env python3
"""Writes the application's own shutter sounds (16-bit mono WAV, 44.1 kHz) into this folder.

Every sound is synthesised from fixed numbers, so running this again gives the same files.
The two capture sounds of the desktop's sound theme ("screen-capture", "camera-shutter")
are not made here.
"""

import math
import os
import struct
import wave

RATE = 44100
PEAK = 0.5  # of full scale: clearly audible, never harsh


class Noise:
    """A small linear congruential generator: the same noise on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x3FFFFFFF - 1.0


def samples(seconds):
    return range(int(seconds * RATE))


def decay(t, tau):
    return math.exp(-t / tau)


def attack(t, rise):
    return min(1.0, t / rise)


def partials(t, base, table):
    """Sum of sine partials (ratio, amplitude, decay time) over one base frequency."""
    return sum(amp * decay(t, tau) * math.sin(2 * math.pi * base * ratio * t) for ratio, amp, tau in table)


def grab():
    # Two dry clicks of a mechanism, the second softer, over a short low thump.
    noise = Noise(7)
    out, low = [], 0.0
    for i in samples(0.2):
        t = i / RATE
        n = noise.next()
        low += 0.35 * (n - low)  # one-pole low pass
        bright = n - low         # what the low pass left out
        click = 0.0
        if t < 0.03:
            click += bright * decay(t, 0.004)
        if 0.07 <= t < 0.1:
            click += 0.6 * bright * decay(t - 0.07, 0.004)
        thump = 0.5 * math.sin(2 * math.pi * 180 * t) * decay(t, 0.025)
        out.append(click + thump)
    return out


def pop():
    # A bubble: a sine that falls quickly in pitch and dies away.
    out, phase = [], 0.0
    for i in samples(0.12):
        t = i / RATE
        frequency = 300 + 600 * decay(t, 0.02)
        phase += 2 * math.pi * frequency / RATE
        out.append(math.sin(phase) * attack(t, 0.002) * decay(t, 0.025))
    return out


def tink():
    # A small metal bar struck lightly: high, bright and short.
    table = [(1.0, 1.0, 0.06), (2.04, 0.35, 0.04), (3.11, 0.12, 0.025)]
    return [partials(i / RATE, 3150, table) * attack(i / RATE, 0.001) for i in samples(0.35)]


def glass():
    # A wine glass: inharmonic bell partials that ring on, with a slow beat in the first one.
    table = [(1.0, 0.6, 0.3), (1.003, 0.4, 0.3), (2.32, 0.5, 0.18), (4.25, 0.25, 0.11), (6.63, 0.12, 0.07)]
    return [partials(i / RATE, 1568, table) * attack(i / RATE, 0.001) for i in samples(0.8)]


def bottle():
    # Blowing over a bottle: a hollow low tone with a little breath.
    noise = Noise(11)
    out, breath = [], 0.0
    for i in samples(0.45):
        t = i / RATE
        breath += 0.05 * (noise.next() - breath)
        vibrato = 1 + 0.004 * math.sin(2 * math.pi * 5 * t)
        tone = math.sin(2 * math.pi * 420 * vibrato * t) + 0.15 * math.sin(2 * math.pi * 840 * t)
        out.append((tone + 2.0 * breath) * attack(t, 0.025) * decay(t, 0.12))
    return out


def purr():
    # A soft low roll: a rounded low tone pulsing about 24 times a second.
    out = []
    length = 0.5
    for i in samples(length):
        t = i / RATE
        tone = sum(math.sin(2 * math.pi * 140 * n * t) / (n * n) for n in (1, 3, 5))
        pulse = 0.55 + 0.45 * math.sin(2 * math.pi * 24 * t)
        fade = attack(t, 0.04) * min(1.0, (length - t) / 0.15)
        out.append(tone * pulse * fade)
    return out


def normalised(signal):
    peak = max(abs(value) for value in signal) or 1.0
    # 10 ms fade at the end, so that no sound stops with a click.
    tail = int(0.01 * RATE)
    shaped = [value * PEAK / peak for value in signal]
    for k in range(1, tail + 1):
        shaped[-k] *= (k - 1) / tail
    return shaped


def write(name, signal):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".wav")
    frames = b"".join(struct.pack("<h", int(round(value * 32767))) for value in normalised(signal))
    with wave.open(path, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(frames)


if __name__ == "__main__":
    for name, make in [("grab", grab), ("pop", pop), ("tink", tink), ("glass", glass), ("bottle", bottle),
                       ("purr", purr)]:
        write(name, make())
