/*
 * Synthesises a two-note chime and packs it as a WAV file. addTone() appends each note to one list
 * of doubles, buildChimeWav() turns them into 16-bit little-endian samples, and wrapWav() puts the
 * header in front. The header fields come from the same constants as the synthesis, so rate and
 * format stay in step.
 */
#include "core/utils/chime_wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace talvek {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 1;
constexpr int kBitsPerSample = 16;
constexpr int kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr double kAmplitude = 0.55;
constexpr double kGain = 0.7;
// About 5 ms at 44100 Hz; a note that started at full level would click.
constexpr int kAttackSamples = 220;

// Appends one note; its time starts at 0 whatever came before.
void addTone(std::vector<double>& out, double frequency, int milliseconds) {
    // 130 ms gives 5733 samples and 300 ms gives 13230.
    const int n = int(std::lround(milliseconds * double(kSampleRate) / 1000.0));
    const double omega = 2.0 * std::numbers::pi * frequency;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double attack = i < kAttackSamples ? double(i) / kAttackSamples : 1.0;
        // Scaled by the note's length, so every note falls to about e^-4.5, or 1 % of its level,
        // by its end.
        const double decay = std::exp(-4.5 * i / n);
        const double wave =
            std::sin(omega * t) + 0.28 * std::sin(2 * omega * t) + 0.08 * std::sin(3 * omega * t);
        // The partials sum to at most 1.36, so a sample stays below 1.36 * 0.55 * 0.7 = 0.53 and
        // the later clamp does not cut it.
        out.push_back(attack * kAmplitude * decay * wave * kGain);
    }
}

void putLe32(char* at, quint32 value) {
    qToLittleEndian(value, at);
}

void putLe16(char* at, quint16 value) {
    qToLittleEndian(value, at);
}

}  // namespace

QByteArray wrapWav(const QByteArray& samples) {
    const auto dataSize = quint32(samples.size());
    QByteArray wav(44, '\0');
    char* h = wav.data();
    std::copy_n("RIFF", 4, h);
    // RIFF counts what follows its first 8 bytes: 36 more header bytes and the data. For the chime
    // that is 37926 + 36 = 37962.
    putLe32(h + 4, dataSize + 36);
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);  // PCM
    putLe16(h + 22, kChannels);
    putLe32(h + 24, kSampleRate);
    putLe32(h + 28, kSampleRate * kBytesPerFrame);
    putLe16(h + 32, kBytesPerFrame);
    putLe16(h + 34, kBitsPerSample);
    std::copy_n("data", 4, h + 36);
    putLe32(h + 40, dataSize);
    wav.append(samples);
    return wav;
}

QByteArray buildChimeWav() {
    std::vector<double> values;
    addTone(values, 784.0, 130);
    addTone(values, 1046.5, 300);
    QByteArray samples(qsizetype(values.size()) * 2, '\0');
    char* at = samples.data();
    for (double v : values) {
        const auto sample = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        qToLittleEndian(sample, at);
        at += 2;
    }
    return wrapWav(samples);
}

}  // namespace talvek
