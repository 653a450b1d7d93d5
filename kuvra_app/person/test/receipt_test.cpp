/*
 * Paints simple two-colour pictures, encodes them in memory and feeds the bytes to shrinkReceipt,
 * directly and through its worker form. What comes back is examined in two ways: QImage decodes it
 * for size and colours, while a small parser walks the raw JPEG for the chroma sampling and the
 * quantisation, which a decoded image no longer shows. Photos with an orientation tag are made by
 * splicing an Exif segment into a plain JPEG.
 */
#include "person/receipt.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace kuvra {
namespace {

using testing::runTask;

// The format is named by the caller because a buffer has no file suffix to take it from. A failed
// write marks the test as failed but still returns the bytes written so far.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// The top half red, the bottom half blue.
QImage twoTone(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height / 2, Qt::red);
    // The lower part takes the odd row: a height of 5 gives 2 red rows and 3 blue ones, so no
    // uninitialised pixels remain.
    painter.fillRect(0, height / 2, width, height - height / 2, Qt::blue);
    return image;
}

// A JPEG whose Exif block says it is shown turned a quarter clockwise (orientation 6).
QByteArray turnedJpeg(const QImage &stored)
{
    QByteArray jpeg = encoded(stored, "jpeg");
    // The lengths are given because these literals contain zero bytes, at which a plain C string
    // would end.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8); // big-endian TIFF, first directory at 8
    exif += QByteArray("\0\x01", 2);             // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // orientation, SHORT, 1, 6
    exif += QByteArray("\0\0\0\0", 4);           // no further directory
    QByteArray segment("\xff\xe1", 2);
    // A segment's length counts its own two bytes but not the marker. Here the Exif data is 6 + 8
    // + 2 + 12 + 4 = 32 bytes, so 34 is written, high byte first, as 0x00 0x22.
    const int length = exif.size() + 2;
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// The horizontal and vertical sampling factors of each component, from the frame header, and the
// first value of the first quantisation table.
struct JpegHeader {
    std::vector<std::pair<int, int>> sampling;
    int firstQuantiser = -1;
};

JpegHeader headerOf(const QByteArray &jpeg)
{
    JpegHeader header;
    // The cast matters where char is signed: 0xff would otherwise read as -1 and match no marker.
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(jpeg.at(at)); };
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xff) {
        const int marker = byte(at + 1);
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        if (marker == 0xdb && header.firstQuantiser < 0)
            header.firstQuantiser = byte(at + 5);
        // Baseline and progressive frame headers share this layout: the component count at offset
        // 9, then three bytes for each component, with the sampling factors in the middle one. A
        // factor byte of 0x11 gives (1, 1), and 0x22 gives (2, 2).
        if (marker == 0xc0 || marker == 0xc2) {
            const int components = byte(at + 9);
            for (int i = 0; i < components; ++i) {
                const int factors = byte(at + 11 + i * 3);
                header.sampling.emplace_back(factors >> 4, factors & 0x0f);
            }
            break;
        }
        at += 2 + length;
    }
    return header;
}

TEST(ShrinkReceipt, PhotosComeBackAsUprightJpegsOfAtMost1600PixelsAtFullChroma)
{
    struct Case {
        const char *name;
        QByteArray photo;
        QSize expected;
        bool redOnTop;
    };
    const Case cases[] = {
        {"wide 4000x3000", encoded(twoTone(4000, 3000), "jpeg"), QSize(1600, 1200), true},
        {"tall 3000x4000", encoded(twoTone(3000, 4000), "jpeg"), QSize(1200, 1600), true},
        {"square 1600, re-encoded from PNG", encoded(twoTone(1600, 1600), "png"), QSize(1600, 1600), true},
        {"small 640x480 keeps its size", encoded(twoTone(640, 480), "png"), QSize(640, 480), true},
        // Stored 4000x2000 with red on top; shown turned clockwise it is 2000x4000, red on the right.
        {"turned a quarter by its tag", turnedJpeg(twoTone(4000, 2000)), QSize(800, 1600), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto receipt = shrinkReceipt(c.photo);
        ASSERT_TRUE(receipt.has_value());
        EXPECT_EQ(receipt->mime, "image/jpeg");
        const QImage back = QImage::fromData(receipt->bytes, "JPEG");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), c.expected);

        const JpegHeader header = headerOf(receipt->bytes);
        ASSERT_EQ(header.sampling.size(), 3u);
        for (const auto &factors : header.sampling)
            EXPECT_EQ(factors, std::make_pair(1, 1)) << "every component at full resolution (4:4:4)";
        // The table starts with 16, and quality 75 scales it by 200 - 2 * 75 = 50 percent, which
        // gives 8.
        EXPECT_EQ(header.firstQuantiser, 8) << "the standard luminance table at quality 75";

        const QColor topLeft = back.pixelColor(back.width() / 8, back.height() / 8);
        if (c.redOnTop) {
            EXPECT_GT(topLeft.red(), 200);
            EXPECT_LT(topLeft.blue(), 60);
        } else {
            // Upright: what was the top of the stored picture is now its right side.
            EXPECT_GT(topLeft.blue(), 200);
            const QColor right = back.pixelColor(back.width() * 7 / 8, back.height() / 8);
            EXPECT_GT(right.red(), 200);
        }
    }
}

TEST(ShrinkReceipt, BytesThatAreNoImageGiveNoReceipt)
{
    EXPECT_FALSE(shrinkReceipt(QByteArray("not a picture at all")).has_value());
    EXPECT_FALSE(shrinkReceipt(QByteArray()).has_value());
    // A PNG signature takes 8 bytes and its header chunk 25, so 40 bytes still announce a 64x64
    // PNG but hold no complete picture data.
    QByteArray cut = encoded(twoTone(64, 64), "png").left(40);
    EXPECT_FALSE(shrinkReceipt(cut).has_value());
}

TEST(ShrinkReceipt, OnTheWorkerTheCallerKeepsItsBytesAndGetsTheReceipt)
{
    const QByteArray photo = encoded(twoTone(2000, 1000), "jpeg");
    const QByteArray before = photo;
    const auto receipt = runTask(shrinkReceiptOnWorker(photo));
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(QImage::fromData(receipt->bytes).size(), QSize(1600, 800));
    EXPECT_EQ(photo, before);
    EXPECT_FALSE(runTask(shrinkReceiptOnWorker(QByteArray("x"))).has_value());
}

} // namespace
} // namespace kuvra
