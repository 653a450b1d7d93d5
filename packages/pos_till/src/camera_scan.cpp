/*
 * Turns camera pictures into the text of one scanned code. scanWithCamera puts a CameraScanPage in
 * a dialog and waits; the page sends each frame from its FrameSource to the picture and through
 * decodeCodes to onDetect. A code found there and a press on back both end in answer, which sets
 * done_ and emits answered. The dialog's handler stores that text and closes the dialog, which
 * lets the waiting coroutine return it.
 */
#include "pos_till/camera_scan.h"

#include "till_strings.h"

#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"

#include "core/dialogs/await_dialog.h"

#include "theme/material/app_theme.h"

#include <QCamera>
#include <QDialog>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <zbar.h>

namespace kuvra {
namespace {

// Sizes the drawn square and the picture's minimum size only. Decoding takes the whole frame, so a
// code outside the square is read too.
constexpr int kViewfinder = 240;
constexpr char16_t kFlashIcon = 0xe3e7;
constexpr char16_t kSwitchCameraIcon = 0xefeb;
constexpr char16_t kBackIcon = 0xe5c4;

class CameraSource final : public FrameSource {
public:
    CameraSource()
    {
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &videoFrame) {
            // A frame that cannot be converted gives a null image and is dropped, so listeners get
            // only pictures they can draw.
            const QImage image = videoFrame.toImage();
            if (!image.isNull())
                emit frame(image);
        });
    }

    void start() override { use(QMediaDevices::defaultVideoInput()); }
    bool available() const override { return !QMediaDevices::videoInputs().isEmpty(); }

    void setTorch(bool on) override
    {
        if (camera_)
            camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }

    void switchCamera() override
    {
        // The list is read afresh, since cameras come and go. With two cameras, index 1 leads to
        // (1 + 1) % 2 = 0, back to the first. If the current camera has been unplugged, indexOf
        // gives -1 and the first is chosen as well.
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.size() < 2 || !camera_)
            return;
        const qsizetype at = cameras.indexOf(camera_->cameraDevice());
        use(cameras.at((at + 1) % cameras.size()));
    }

private:
    void use(const QCameraDevice &device)
    {
        // With no camera, defaultVideoInput() gives a null device; returning here leaves any
        // camera already in use running.
        if (device.isNull())
            return;
        camera_ = std::make_unique<QCamera>(device);
        session_.setCamera(camera_.get());
        camera_->start();
    }

    // Members are destroyed in reverse order: the camera first, then the sink, then the session
    // that joins them.
    QMediaCaptureSession session_;
    QVideoSink sink_;
    std::unique_ptr<QCamera> camera_;
};

} // namespace

// Nothing is opened yet; the camera starts with start().
std::unique_ptr<FrameSource> cameraFrameSource()
{
    return std::make_unique<CameraSource>();
}

QStringList decodeCodes(const QImage &image, bool qrOnly)
{
    QStringList codes;
    if (image.isNull())
        return codes;
    // One byte of brightness per pixel, which is the layout that "Y800" names below.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants the rows packed, without Qt's line padding.
    QByteArray packed;
    packed.reserve(grey.width() * grey.height());
    // Qt pads each row to a multiple of four bytes: a row 5 pixels wide takes 8 bytes, of which 5
    // are copied. With the padding left in, each row would appear shifted against the one before.
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());

    zbar::ImageScanner scanner;
    // ZBAR_NONE addresses all code types at once, so this must come before QR codes are enabled
    // again; the other way round it would switch them off too.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, qrOnly ? 0 : 1);
    if (qrOnly)
        scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The raw bytes, read as UTF-8 below; otherwise zbar guesses a legacy charset for non-ASCII text.
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    // zimage points at the bytes of packed without copying them, so packed must stay unchanged
    // until the scan results have been read.
    zbar::Image zimage(grey.width(), grey.height(), "Y800", packed.constData(), packed.size());
    scanner.scan(zimage);
    for (auto symbol = zimage.symbol_begin(); symbol != zimage.symbol_end(); ++symbol) {
        const std::string data = symbol->get_data();
        if (!data.empty())
            codes.append(QString::fromUtf8(data.data(), qsizetype(data.size())));
    }
    zimage.set_data(nullptr, 0);
    return codes;
}

// The last frame, cropped to cover, under the viewfinder; an empty picture before any frame.
class CameraScanPage::Picture final : public QWidget {
public:
    using QWidget::QWidget;

    // update() only schedules a repaint, so when several frames arrive before it, just the last is
    // drawn.
    void setFrame(const QImage &image)
    {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::black);
        if (!image_.isNull()) {
            // Scales until both sides are filled and lets the rest overhang. A 640x480 frame in a
            // 280x280 widget becomes 373x280, placed at x = -46, so the left and right edges are
            // cut off and nothing is stretched.
            const QSize covered = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
            painter.drawImage(target, image_);
        }
        const QRectF finder((width() - kViewfinder) / 2.0, (height() - kViewfinder) / 2.0, kViewfinder, kViewfinder);
        painter.setPen(QPen(QColor(255, 255, 255, 220), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(finder, 16, 16);
    }

private:
    QImage image_;
};

CameraScanPage::CameraScanPage(std::unique_ptr<FrameSource> source, QWidget *parent)
    : QWidget(parent), source_(std::move(source))
{
    const auto &strings = tillStrings().current().scan;
    setObjectName(QStringLiteral("camera-scan"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *titleBar = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(12, 8, 12, 8);
    auto *backButton = new AppIconButton(kBackIcon, [this] { back(); }, AppIconButtonVariant::ghost, strings.back);
    backButton->setObjectName(QStringLiteral("camera-scan-back"));
    titleLayout->addWidget(backButton);
    auto *title = new StyledText(strings.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    title->setSingleLine(true);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLayout->addWidget(title, 1);
    auto *flash = new AppIconButton(kFlashIcon, [this] {
        torch_ = !torch_;
        source_->setTorch(torch_);
    }, AppIconButtonVariant::outline, strings.flash);
    flash->setObjectName(QStringLiteral("camera-scan-flash"));
    titleLayout->addWidget(flash);
    auto *switchCamera = new AppIconButton(kSwitchCameraIcon, [this] { source_->switchCamera(); },
                                           AppIconButtonVariant::outline, strings.switchCamera);
    switchCamera->setObjectName(QStringLiteral("camera-scan-switch"));
    titleLayout->addWidget(switchCamera);
    outer->addWidget(titleBar);

    picture_ = new Picture;
    picture_->setObjectName(QStringLiteral("camera-scan-picture"));
    picture_->setMinimumSize(kViewfinder + 40, kViewfinder + 40);
    outer->addWidget(picture_, 1);
    // The title and the back button stay, so the person can still leave. The two stretches centre
    // the line in the space the hidden picture gives up.
    if (!source_->available()) {
        flash->hide();
        switchCamera->hide();
        picture_->hide();
        auto *none = new StyledText(strings.noCamera, [](const AppTheme &theme) {
            return theme.textTheme.bodyLarge.withColor(theme.scheme.onSurfaceVariant);
        });
        none->setObjectName(QStringLiteral("camera-scan-none"));
        none->setAlignment(Qt::AlignCenter);
        outer->addStretch(1);
        outer->addWidget(none);
        outer->addStretch(1);
    }

    // Connected before start(), so that no early frame is missed. The handler runs in the page's
    // thread, so the time spent decoding is taken from the event loop.
    connect(source_.get(), &FrameSource::frame, this, [this](const QImage &image) {
        picture_->setFrame(image);
        onDetect(decodeCodes(image));
    });
    source_->start();
}

// source_ is destroyed with the members, before QWidget deletes the child widgets, so no frame can
// reach a picture_ that is gone.
CameraScanPage::~CameraScanPage() = default;

// Only the first text counts, even when a frame holds several codes. Frames keep coming after the
// answer, and done_ turns them away.
void CameraScanPage::onDetect(const QStringList &codes)
{
    if (done_ || codes.isEmpty() || codes.front().isEmpty())
        return;
    answer(codes.front());
}

void CameraScanPage::back()
{
    if (!done_)
        answer(std::nullopt);
}

void CameraScanPage::answer(std::optional<QString> text)
{
    // Set before the signal, so that a frame or a press on back arriving while the slots run
    // cannot answer a second time.
    done_ = true;
    emit answered(text);
}

QCoro::Task<std::optional<QString>> scanWithCamera(QWidget *context, std::unique_ptr<FrameSource> source)
{
    if (!context)
        co_return std::nullopt;
    QWidget *window = context->window();
    // The dialog is a child of the window and may be deleted with it while this coroutine waits;
    // QPointer then turns null.
    QPointer<QDialog> dialog(new QDialog(window));
    dialog->setObjectName(QStringLiteral("camera-scan-dialog"));
    dialog->setWindowTitle(tillStrings().current().scan.title);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new CameraScanPage(source ? std::move(source) : cameraFrameSource());
    layout->addWidget(page);
    // Shared by the handler and this coroutine, so the result outlives the dialog. It starts
    // empty, so closing the dialog by Escape gives none, the same as back.
    auto scanned = std::make_shared<std::optional<QString>>();
    QObject::connect(page, &CameraScanPage::answered, dialog, [scanned, d = dialog.data()](const std::optional<QString> &text) {
        *scanned = text;
        d->done(text ? QDialog::Accepted : QDialog::Rejected);
    });
    dialog->setGeometry(window->geometry());
    co_await awaitDialog(dialog.data());
    // The camera is released with the page.
    if (dialog)
        dialog->deleteLater();
    co_return *scanned;
}

} // namespace kuvra
