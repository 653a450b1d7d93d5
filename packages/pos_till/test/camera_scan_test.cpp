// The camera screen fed with QR images through its frame port, offscreen.
#include "pos_till/camera_scan.h"
#include "scripted_frames.h"
#include "till_strings.h"

#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/atoms/qr_view.h"

#include "core/i18n/language.h"

#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "support/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::qrImage;
using testing::runTask;
using testing::ScriptedFrames;
using testing::spinUntil;

// Draws QR codes and reads them back, then drives the scan page, first directly through onDetect
// and back, then as the dialog that scanWithCamera opens over a host window. ScriptedFrames takes
// the camera's place, so a test chooses the images or the lack of a camera. The dialog tests start
// a scan, spin until the dialog is visible, find its parts by object name, click back, and only
// then run the task to its end. They change the app-wide language and set it to Indonesian when
// they finish.
TEST(DecodeCodes, ReadsTheTextOfAQrImageAndNothingFromABlankOne)
{
    const QString text = QStringLiteral(R"({"c":"company","t":"ünïcode"})");
    EXPECT_EQ(decodeCodes(qrImage(text)), QStringList{text});
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(decodeCodes(blank), QStringList{});
    EXPECT_EQ(decodeCodes(QImage()), QStringList{});
}

TEST(QrView, DrawsACodeThatDecodesBackAtEachSizeAndNothingForWhatCannotBeEncoded)
{
    const QString code = QStringLiteral("{\"v\":1,\"h\":\"ws://192.168.1.20:8787\",\"r\":\"member\",\"t\":\"s3cr\u00e9t\"}");
    for (const int side : {200, 240, 260}) {
        const QrView view(code, side);
        EXPECT_FALSE(view.isEmpty());
        EXPECT_EQ(view.image().size(), QSize(side, side));
        EXPECT_EQ(decodeCodes(view.image()), QStringList{code}) << side;
    }
    // Text that gives no code leaves the view empty. Lowercase letters need a QR code's byte mode,
    // which holds at most 2,953 bytes, so 8,000 of them fit no code.
    EXPECT_TRUE(QrView(QString(), 200).isEmpty());
    EXPECT_TRUE(QrView(QString(8000, QLatin1Char('x')), 200).isEmpty());
    QrView changing(QStringLiteral("one"), 200);
    changing.setText(QStringLiteral("two"));
    EXPECT_EQ(decodeCodes(changing.image()), QStringList{QStringLiteral("two")});
}

// Gives each test a themed, visible window to scan over; the dialog is looked up among its
// descendants.
class CameraScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerAppFonts();
        host.resize(420, 640);
        applyTheme(&host, BrandThemeMaterialX::light());
        host.show();
    }

    QWidget host;
};

TEST_F(CameraScan, TwoDetectionsGiveOneAnswer)
{
    CameraScanPage page(std::make_unique<ScriptedFrames>());
    QList<std::optional<QString>> answers;
    QObject::connect(&page, &CameraScanPage::answered, [&](const std::optional<QString> &text) { answers.append(text); });
    // Neither an empty list nor a list holding only an empty string counts as a detection, so the
    // page is not done after them.
    page.onDetect({});
    page.onDetect({QString()});
    EXPECT_FALSE(page.done());
    page.onDetect({"first", "beside it"});
    // Once "first" has been answered, the page ignores both a later code and back, so whoever
    // waits is answered exactly once.
    page.onDetect({"second"});
    page.back();
    EXPECT_EQ(answers, (QList<std::optional<QString>>{QStringLiteral("first")}));

    // Through the frame port: the first code of the first frame that holds one.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // The blank frame gives no answer and the scan goes on to "one", which ends it; "two" is never
    // the answer.
    auto frames = std::make_unique<ScriptedFrames>(QList<QImage>{blank, qrImage("one"), qrImage("two")});
    EXPECT_EQ(runTask(scanWithCamera(&host, std::move(frames))), "one");
}

TEST_F(CameraScan, WithoutACameraShowsTheFrameOverAnEmptyPictureAndAnswersNoneOnBack)
{
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        // Held rather than run to its end here, since with no frames the scan ends only when back
        // is clicked below.
        auto asked = scanWithCamera(&host, std::make_unique<ScriptedFrames>());
        QDialog *dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = host.findChild<QDialog *>("camera-scan-dialog")) && dialog->isVisible(); }));
        auto *flash = dialog->findChild<AppIconButton *>("camera-scan-flash");
        EXPECT_EQ(flash->toolTip(), "Flash");
        EXPECT_EQ(dialog->findChild<AppIconButton *>("camera-scan-switch")->toolTip(),
                  tillStrings().current().scan.switchCamera.toString());
        QApplication::processEvents();
        const QString name = language == Language::english ? "en" : "id";
        // A picture for each language is left beside the test program to look at; nothing compares
        // it, and a failed save does not fail the test.
        dialog->grab().save(QCoreApplication::applicationDirPath() + "/camera-scan-" + name + ".png");
        // The picture is black but for the viewfinder's outline.
        auto *picture = dialog->findChild<QWidget *>("camera-scan-picture");
        const QImage shown = picture->grab().toImage();
        EXPECT_EQ(shown.pixelColor(4, 4), QColor(Qt::black));
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::black));

        QTest::mouseClick(dialog->findChild<AppIconButton *>("camera-scan-back"), Qt::LeftButton);
        EXPECT_EQ(runTask(std::move(asked)), std::nullopt);
        // Carries out deletions put off with deleteLater now, so that the next pass's findChild
        // cannot come upon this pass's dialog under the same name.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setAppLanguage(Language::indonesian);
}

// A computer with no camera at all: the page says so in the app's language, in place of the
// picture and its buttons; the named back arrow stays and answers none.
TEST_F(CameraScan, OnAComputerWithoutACameraThePageSaysSoAndKeepsBack)
{
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        auto frames = std::make_unique<ScriptedFrames>();
        // Set before the frames are moved into the scan, after which the test no longer holds
        // them.
        frames->hasCamera = false;
        auto asked = scanWithCamera(&host, std::move(frames));
        QDialog *dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = host.findChild<QDialog *>("camera-scan-dialog")) && dialog->isVisible(); }));
        const auto &texts = tillStrings().current().scan;
        auto *none = dialog->findChild<StyledText *>("camera-scan-none");
        ASSERT_NE(none, nullptr);
        EXPECT_TRUE(none->isVisible());
        EXPECT_EQ(none->text(), texts.noCamera.toString());
        // These widgets still exist and are only hidden, so findChild must return each of them.
        for (const char *hidden : {"camera-scan-picture", "camera-scan-flash", "camera-scan-switch"})
            EXPECT_FALSE(dialog->findChild<QWidget *>(hidden)->isVisible()) << hidden;
        auto *back = dialog->findChild<AppIconButton *>("camera-scan-back");
        EXPECT_EQ(back->accessibleName(), texts.back.toString());
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(runTask(std::move(asked)), std::nullopt);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra
