/*
 * Turns a photo the person picks into a JPEG small enough to upload. pickReceipt() asks for a
 * file, reads it and passes the bytes to shrinkReceiptOnWorker(), which runs shrinkReceipt() on a
 * pool of one thread. There the photo is decoded, scaled to what receiptSize() says and encoded by
 * jpegOf(). Cancelling, an unreadable file and a failed decode or encode all end in an empty
 * result.
 */
#include "receipt.h"

#include "core/dialogs/choose_file.h"
#include "expense_strings.h"

#include <turbojpeg.h>

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace kuvra {
namespace {

// A byte array that shares nothing with the one given, so no reference count crosses threads.
QByteArray deepCopy(const QByteArray &bytes) { return QByteArray(bytes.constData(), bytes.size()); }

std::optional<QByteArray> jpegOf(const QImage &image)
{
    // Gives three bytes per pixel in the order TJPF_RGB expects, whatever format the photo was
    // decoded to.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return std::nullopt;
    // Starting from null lets the library allocate the buffer, which then has to be released with
    // tjFree.
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    // The row length is passed because QImage pads rows to four bytes: 5 pixels need 15 bytes but
    // take 16.
    const int failed = tjCompress2(encoder.get(), rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()),
                                   rgb.height(), TJPF_RGB, &jpeg, &size, TJSAMP_444, receiptQuality, 0);
    // Takes the buffer over before the result is checked, so it is freed on failure too.
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> written(jpeg, tjFree);
    if (failed != 0) {
        qDebug().noquote() << "The receipt could not be written:" << tjGetErrorStr2(encoder.get());
        return std::nullopt;
    }
    return QByteArray(reinterpret_cast<const char *>(jpeg), static_cast<qsizetype>(size));
}

QThreadPool &receiptWorker()
{
    // Made on first use and never deleted, so no destructor waits for it at exit. With one thread,
    // receipts are shrunk one at a time.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

} // namespace

QSize receiptSize(QSize size)
{
    const int width = size.width();
    const int height = size.height();
    // A photo within the limit keeps its size; nothing is enlarged.
    if (std::max(width, height) <= receiptLongerSide)
        return size;
    // For 3000 by 4000 the width becomes 3000 * 1600 / 4000 = 1200, giving 1200 by 1600. The
    // double keeps the fraction for rounding.
    if (width < height)
        return QSize(static_cast<int>(std::lround(double(width) * receiptLongerSide / height)), receiptLongerSide);
    return QSize(receiptLongerSide, static_cast<int>(std::lround(double(height) * receiptLongerSide / width)));
}

std::optional<expense::PickedReceipt> shrinkReceipt(const QByteArray &bytes)
{
    QByteArray held = bytes;
    QBuffer buffer(&held);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Takes effect in read(), so the size measured below is that of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QSize size = receiptSize(image.size());
    // The proportions are already in size, so scaled() need not keep them itself.
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    auto jpeg = jpegOf(image);
    if (!jpeg)
        return std::nullopt;
    return expense::PickedReceipt{std::move(*jpeg), QStringLiteral("image/jpeg")};
}

QCoro::Task<std::optional<expense::PickedReceipt>> shrinkReceiptOnWorker(QByteArray bytes)
{
    QFuture<std::optional<expense::PickedReceipt>> shrinking
        = QtConcurrent::run(&receiptWorker(), [copied = deepCopy(bytes)] {
              auto receipt = shrinkReceipt(copied);
              if (receipt)
                  receipt->bytes = deepCopy(receipt->bytes);
              return receipt;
          });
    co_return co_await shrinking;
}

QCoro::Task<std::optional<expense::PickedReceipt>> pickReceipt(QWidget *context)
{
    QStringList patterns;
    // Formats png and jpg give "*.png *.jpg", which is put into the translated filter text.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    auto choosing = chooseFile(
        context, FileChoice{.nameFilter = expenseStrings().current().form.images.arg(patterns.join(QLatin1Char(' ')))});
    const std::optional<QString> chosen = co_await choosing;
    if (!chosen)
        co_return std::nullopt;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "The receipt photo cannot be read:" << file.errorString();
        co_return std::nullopt;
    }
    // The file is read on the calling thread; only the work from decoding on moves to the worker.
    auto shrinking = shrinkReceiptOnWorker(file.readAll());
    co_return co_await shrinking;
}

} // namespace kuvra
