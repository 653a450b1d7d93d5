// The camera page that reads enrolment codes, fed QR images through its frame port.
#include "person/scan_code_page.h"

#include "ui/atoms/qr_view.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPainter>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;
using testing::spinUntil;

// Pictures a test hands to the page once it starts, one event each; counts its own release.
class Pictures final : public FrameSource {
public:
    // The counter belongs to the test and must outlive this object, whose destructor writes to it.
    Pictures(QList<QImage> images, int *released) : images_(std::move(images)), released_(released) {}
    ~Pictures() override { ++*released_; }
    void start() override
    {
        // Queued calls let start() return before the first frame is emitted. With this as their
        // context, frames still waiting are dropped if the source is destroyed.
        for (const QImage &image : images_)
            QMetaObject::invokeMethod(this, [this, image] { emit frame(image); }, Qt::QueuedConnection);
    }

private:
    QList<QImage> images_;
    int *released_;
};

QImage qr(const QString &text)
{
    // Enlarging four times without smoothing keeps the edges between dark and light hard for the
    // decoder.
    const QImage modules = QrView::modulesOf(text);
    return modules.scaled(modules.size() * 4).convertToFormat(QImage::Format_RGB32);
}

// Two codes side by side in one picture.
QImage twoCodes(const QString &left, const QString &right)
{
    const QImage a = qr(left);
    const QImage b = qr(right);
    QImage both(a.width() + b.width(), std::max(a.height(), b.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width(), 0, b);
    return both;
}

QImage blank()
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(ScanCodePage, GivesTheFirstCodeWithTextOnceAndReleasesTheCamera)
{
    int released = 0;
    {
        ScanCodePage page(std::make_unique<Pictures>(QList<QImage>{}, &released));
        QList<std::optional<QString>> answers;
        QObject::connect(&page, &ScanCodePage::answer, [&](const std::optional<QString> &text) { answers.append(text); });
        page.onDetect({});
        // An empty first entry leaves the page unanswered even though the second one has text. The
        // next call, whose first entry has text, is the one that answers.
        page.onDetect({QString(), QStringLiteral("beside it")});
        EXPECT_FALSE(page.answered());
        page.onDetect({QStringLiteral("first"), QStringLiteral("second")});
        page.onDetect({QStringLiteral("later")});
        page.back();
        EXPECT_EQ(answers, (QList<std::optional<QString>>{QStringLiteral("first")}));
        // Answering does not release the camera. The source goes with the page, at the end of this
        // block.
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);

    auto window = testing::themedWindow();
    window->show();
    const QImage pair = twoCodes(QStringLiteral("left code"), QStringLiteral("right code"));
    const QStringList both = decodeCodes(pair);
    ASSERT_EQ(both.size(), 2);
    // The blank picture must be passed over, the pair must answer with its first decoded code, and
    // the third picture must not replace that answer. Comparing with decodeCodes avoids assuming
    // which side is read first.
    const QList<QImage> pictures = {blank(), pair, qr(QStringLiteral("third"))};
    const std::optional<QString> read = runTask(scanQrCode(window.get(), [&] {
        return std::make_unique<Pictures>(pictures, &released);
    }));
    EXPECT_EQ(read, both.front());
    // Objects left to deleteLater are flushed by hand here, as no outer event loop does it. The
    // count reaches 2 because it carries on from the page above.
    ASSERT_TRUE(spinUntil([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return released == 2;
    }));
}

TEST(ScanCodePage, GoingBackGivesNothing)
{
    int released = 0;
    auto window = testing::themedWindow();
    window->show();
    // The blank picture gives no code, so the question stays open until the back button is
    // pressed.
    auto asking = scanQrCode(window.get(), [&] { return std::make_unique<Pictures>(QList<QImage>{blank()}, &released); });
    QDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = window->findChild<QDialog *>("scan-code-dialog")) && dialog->isVisible(); }));
    EXPECT_FALSE(testing::shows(dialog, "scan-code-title"));
    testing::clickOn(dialog, "scan-code-back");
    EXPECT_EQ(runTask(std::move(asking)), std::nullopt);
}

} // namespace
} // namespace kuvra
