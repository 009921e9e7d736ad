/*
 * Builds the chime once, then checks its bytes from the outside in: total length, each header
 * field, chosen samples, and finally totals over the whole signal. The small readers in the
 * unnamed namespace turn byte offsets into little-endian numbers, and all of them read the one
 * shared constant, so the tests change nothing and can run in any order. The last test feeds a
 * tiny payload to the wrapping function alone and compares its header with the chime's.
 */
#include <QtTest>

#include <QtEndian>

#include "core/utils/chime_wav.h"

using namespace talvek;

namespace {

// Built during static initialisation, before main runs, so the tests find it ready and the _data
// functions may use it too.
const QByteArray kChime = buildChimeWav();
constexpr int kHeader = 44;
constexpr int kFirstToneSamples = 5733;    // round(130 ms × 44.1 kHz)
constexpr int kSecondToneSamples = 13230;  // round(300 ms × 44.1 kHz)

quint32 le32(int at) {
    return qFromLittleEndian<quint32>(kChime.constData() + at);
}
quint16 le16(int at) {
    return qFromLittleEndian<quint16>(kChime.constData() + at);
}
// The index counts samples, not bytes. Each takes two bytes after the header, so index 1 is read
// from offset 44 + 2 × 1 = 46. There is no bounds check; the index must stay below 5733 + 13230 =
// 18963.
qint16 sample(int index) {
    return qFromLittleEndian<qint16>(kChime.constData() + kHeader + 2 * index);
}

}  // namespace

class ChimeWavTest : public QObject {
    Q_OBJECT
private slots:
    void lengths() {
        // 18963 samples of 2 bytes give 37926 bytes of sound, and the 44 header bytes bring that
        // to 37970.
        QCOMPARE(kChime.size(), 37970);
        QCOMPARE((kChime.size() - kHeader) / 2, kFirstToneSamples + kSecondToneSamples);
        QCOMPARE(buildChimeWav(), kChime);  // the same bytes every time
    }

    void header_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        // A QVariant lets one column hold both kinds of field: tags as QByteArray, numbers as
        // unsigned int. The stored type later decides how header() reads the field, so a number
        // needs its u suffix.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("RIFF") << 0 << 4 << QVariant(QByteArray("RIFF"));
        // Counts what follows this field, so the first 8 bytes are left out: 37970 - 8 = 37962.
        QTest::newRow("RIFF size") << 4 << 4 << QVariant(37962u);
        QTest::newRow("WAVE") << 8 << 4 << QVariant(QByteArray("WAVE"));
        QTest::newRow("fmt") << 12 << 4 << QVariant(QByteArray("fmt "));
        QTest::newRow("format block size") << 16 << 4 << QVariant(16u);
        QTest::newRow("PCM") << 20 << 2 << QVariant(1u);
        QTest::newRow("channels") << 22 << 2 << QVariant(1u);
        QTest::newRow("samples per second") << 24 << 4 << QVariant(44100u);
        // 44100 frames of 2 bytes each, hence 88200.
        QTest::newRow("bytes per second") << 28 << 4 << QVariant(88200u);
        QTest::newRow("bytes per frame") << 32 << 2 << QVariant(2u);
        QTest::newRow("bits per sample") << 34 << 2 << QVariant(16u);
        QTest::newRow("data") << 36 << 4 << QVariant(QByteArray("data"));
        QTest::newRow("data size") << 40 << 4 << QVariant(37926u);
    }
    void header() {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(QVariant, expected);
        if (expected.typeId() == QMetaType::QByteArray) {
            QCOMPARE(kChime.mid(offset, size), expected.toByteArray());
        } else {
            // The 16-bit value is widened so that both branches have the type of toUInt(). Reading
            // a 2-byte field with le32 would mix in the field after it.
            QCOMPARE(size == 4 ? le32(offset) : quint32(le16(offset)), expected.toUInt());
        }
    }

    // Values worked out apart from the program, from the two notes' formula:
    // attack ramp, decay, overtones, gain, rounding half away from zero.
    void samples_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("first note starts silent") << 0 << 0;
        QTest::newRow("first note, attack") << 1 << 11;
        QTest::newRow("first note, mid attack") << 100 << -5361;
        QTest::newRow("first note, attack's end") << 219 << -10216;
        QTest::newRow("first note, full level") << 220 << -9141;
        QTest::newRow("first note, decaying") << 1000 << -5819;
        // The two notes lie end to end: index 5732 closes the first and 5733 opens the second, so
        // a wrong length for the first note shows up here.
        QTest::newRow("first note's last") << kFirstToneSamples - 1 << -129;
        QTest::newRow("second note starts silent") << kFirstToneSamples << 0;
        QTest::newRow("second note, attack") << kFirstToneSamples + 1 << 15;
        QTest::newRow("second note, full level") << kFirstToneSamples + 220 << 11893;
        QTest::newRow("second note, decaying") << kFirstToneSamples + 5000 << -1313;
        QTest::newRow("last") << kFirstToneSamples + kSecondToneSamples - 1 << -105;
    }
    void samples() {
        QFETCH(int, index);
        QFETCH(int, expected);
        QCOMPARE(int(sample(index)), expected);
    }

    // Totals catch a change in samples that the table above doesn't list. The signed sum alone
    // could hide errors that cancel out, so the sum of absolute values is checked beside it.
    void everySampleWithinRangeAndAsComputed() {
        qint64 sum = 0;
        qint64 magnitude = 0;
        int lowest = 0;
        int highest = 0;
        for (int i = 0; i < kFirstToneSamples + kSecondToneSamples; ++i) {
            const int s = sample(i);
            sum += s;
            magnitude += qAbs(s);
            lowest = qMin(lowest, s);
            highest = qMax(highest, s);
        }
        // The limit is symmetric: -32768 would fit in 16 bits but is refused.
        QVERIFY(lowest >= -32767);
        QVERIFY(highest <= 32767);
        // The whole signal, summed two ways, as worked out apart.
        QCOMPARE(highest, 12840);
        QCOMPARE(lowest, -12860);
        QCOMPARE(sum, qint64(-2014));
        QCOMPARE(magnitude, qint64(32618112));
    }

    void wrapPutsTheHeaderBeforeAnySamples() {
        // The explicit length is needed because the second byte is zero, where a plain C string
        // would end. The bytes are two little-endian samples, 1 and 32767.
        const QByteArray samples("\x01\x00\xff\x7f", 4);
        const QByteArray wav = wrapWav(samples);
        QCOMPARE(wav.size(), 48);
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), 40u);
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), 4u);
        QCOMPARE(wav.mid(44), samples);
        // Everything but the two sizes is the chime's own header.
        QCOMPARE(wav.left(4), kChime.left(4));
        // Covers offsets 8 to 39, between the size at 4 and the size at 40.
        QCOMPARE(wav.mid(8, 32), kChime.mid(8, 32));
    }
};

QTEST_APPLESS_MAIN(ChimeWavTest)
#include "chime_wav_test.moc"
