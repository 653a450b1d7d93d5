/*
 * Loads product pictures through the network loader from a local test server and checks what is
 * fetched, kept and refused. The server's request list is the evidence: a kept picture and a
 * refused address both leave its length unchanged.
 */
#include "pos/data/network_image_loader.h"

#include "support/run_task.h"
#include "update_server/test_update_server.h"

#include "sync/errors.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

// The picture is encoded in memory, so the tests need no image files; PNG is lossless, which lets
// a pixel be compared exactly.
QByteArray png(const QColor &color, int width = 8, int height = 6)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class NetworkPictures : public ::testing::Test {
protected:
    QString at(const QString &path) const { return server.url(path).toString(); }

    TestUpdateServer server;
    NetworkImageLoader loader{4096, TestUpdateServer::clientConfiguration()};
};

TEST_F(NetworkPictures, FetchesAPictureOnceAndKeepsIt)
{
    server.serve("/kopi.png", png(Qt::red));
    const QImage first = runTask(loader.load(at("/kopi.png")));
    EXPECT_EQ(first.size(), QSize(8, 6));
    EXPECT_EQ(first.pixelColor(3, 3), QColor(Qt::red));
    const QImage again = runTask(loader.load(at("/kopi.png")));
    EXPECT_EQ(again, first);
    // Still one request after two loads, so the second picture came from the loader.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NetworkPictures, WhatIsNotAPictureFromTheWebFails)
{
    server.serve("/text.png", QByteArray("not a picture"));
    // The appended 5000 bytes alone exceed the 4096 given to the loader, however well a plain blue
    // picture compresses.
    QByteArray large = png(Qt::blue, 400, 400);
    large.append(QByteArray(5000, 'x'));
    server.serve("/large.png", large);
    for (const QString &url : {at("/missing.png"), at("/text.png"), at("/large.png")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_ANY_THROW(runTask(loader.load(url)));
    }
    // Addresses of other kinds are never fetched: a product's data cannot read the till's files.
    const std::size_t asked = server.requests().size();
    // The last two have no scheme at all.
    for (const char *url :
         {"file:///etc/hostname", "qrc:/fonts/x.png", "data:image/png;base64,AAAA", "   ", "kopi.png"}) {
        SCOPED_TRACE(url);
        EXPECT_THROW(runTask(loader.load(QString::fromUtf8(url))), FormatError);
    }
    EXPECT_EQ(server.requests().size(), asked);
}

} // namespace
} // namespace kuvra::testing
