#!/usr/bin/python3
"""Prints reference weights of the Slaney mel filterbank (Slaney mel scale,
Slaney area normalisation) for the two log-mel front ends, as a C++ table for
Tests/VelkCoreTests/Audio/LogMelTests.cpp. Written independently of the C++
code: triangles from the differences between mel points and bin frequencies,
normalised by 2 / (upper edge - lower edge)."""
import math

F_SP = 200.0 / 3
MIN_LOG_HZ = 1000.0
MIN_LOG_MEL = MIN_LOG_HZ / F_SP
LOGSTEP = math.log(6.4) / 27.0


def hz_to_mel(f):
    if f >= MIN_LOG_HZ:
        return MIN_LOG_MEL + math.log(f / MIN_LOG_HZ) / LOGSTEP
    return f / F_SP


def mel_to_hz(m):
    if m >= MIN_LOG_MEL:
        return MIN_LOG_HZ * math.exp(LOGSTEP * (m - MIN_LOG_MEL))
    return F_SP * m


def filterbank(sr, n_fft, n_mels, fmin, fmax):
    lo, hi = hz_to_mel(fmin), hz_to_mel(fmax)
    mel_f = [mel_to_hz(lo + (hi - lo) * i / (n_mels + 1)) for i in range(n_mels + 2)]
    fdiff = [mel_f[i + 1] - mel_f[i] for i in range(n_mels + 1)]
    freqs = [sr * k / n_fft for k in range(n_fft // 2 + 1)]
    rows = []
    for i in range(n_mels):
        enorm = 2.0 / (mel_f[i + 2] - mel_f[i])
        row = []
        for f in freqs:
            lower = -(mel_f[i] - f) / fdiff[i]
            upper = (mel_f[i + 2] - f) / fdiff[i + 1]
            row.append(max(0.0, min(lower, upper)) * enorm)
        rows.append(row)
    return rows


def main():
    configs = [("clap", 48000), ("builtIn", 32000)]
    print("// config, band, bin, weight")
    for name, sr in configs:
        rows = filterbank(sr, 1024, 64, 50.0, 14000.0)
        for band in (0, 1, 7, 20, 31, 45, 63):
            row = rows[band]
            nonzero = [k for k, w in enumerate(row) if w > 0]
            peak = max(range(len(row)), key=lambda k: row[k])
            for k in sorted({nonzero[0], peak, nonzero[-1], nonzero[0] - 1, nonzero[-1] + 1}):
                print("{%s, %d, %d, %.9e}," % (name, band, k, row[k]))


main()
