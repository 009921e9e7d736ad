#pragma once

#include <QByteArray>

namespace talvek {

// The notification chime as a complete WAV file: two notes (784 Hz for
// 130 ms, then 1046.5 Hz for 300 ms), each with a short linear attack, an
// exponential decay and two faint overtones, as 16-bit mono PCM at 44.1 kHz.
// 37970 bytes; the same bytes on every call and every machine.
QByteArray buildChimeWav();

// `samples` (signed 16-bit little-endian mono PCM at 44.1 kHz) behind the
// 44-byte RIFF/WAVE header that describes them.
QByteArray wrapWav(const QByteArray& samples);

}  // namespace talvek
