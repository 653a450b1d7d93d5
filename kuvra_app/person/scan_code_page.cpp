/*
 * Shows live camera pictures in a dialog and hands back the text of the first code read in them.
 * Each frame from the source goes both to the Picture widget and through decodeCodes into
 * onDetect. A code and the back button both end in finish, with answered_ letting only the first
 * of them through. scanQrCode wraps the page in a dialog over the caller's window and turns the
 * answer signal into the result of its task.
 */
#include "person/scan_code_page.h"

#include "kuvra_strings.h"

#include "ui/atoms/app_icon_button.h"

#include "core/dialogs/await_dialog.h"

#include <QDialog>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t kBackIcon = 0xe5c4;

} // namespace

// The last picture, scaled to cover the page; black before the first.
class ScanCodePage::Picture final : public QWidget {
public:
    using QWidget::QWidget;

    // update() only asks for a repaint, so when frames come faster than paints just the latest is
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
        painter.fillRect(rect(), Qt::black);
        if (image_.isNull())
            return;
        // Expanding makes the picture at least as large as the widget both ways, and the centring
        // cuts the excess equally. A 640x480 frame on a 600x900 widget becomes 1200x900, drawn
        // from x = (600 - 1200) / 2 = -300 and y = 0.
        const QSize covered = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRect(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                          image_);
    }

private:
    QImage image_;
};

ScanCodePage::ScanCodePage(std::unique_ptr<FrameSource> source, QWidget *parent)
    : QWidget(parent), source_(std::move(source))
{
    setObjectName(QStringLiteral("scan-code-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    auto *backButton = new AppIconButton(kBackIcon, [this] { back(); }, AppIconButtonVariant::ghost);
    backButton->setObjectName(QStringLiteral("scan-code-back"));
    backButton->setAccessibleName(kuvraStrings().current().ownerKeys.back);
    barLayout->addWidget(backButton);
    barLayout->addStretch();
    layout->addWidget(bar);

    picture_ = new Picture;
    picture_->setObjectName(QStringLiteral("scan-code-picture"));
    layout->addWidget(picture_, 1);

    // Connected before start(), so the first frame is not missed. With this as the context, the
    // connection ends with the page.
    connect(source_.get(), &FrameSource::frame, this, [this](const QImage &image) {
        picture_->setFrame(image);
        onDetect(decodeCodes(image, true));
    });
    source_->start();
}

ScanCodePage::~ScanCodePage() = default;

void ScanCodePage::onDetect(const QStringList &codes)
{
    // Frames can keep coming after the answer, and without this test each one showing the code
    // would answer again.
    if (answered_ || codes.isEmpty() || codes.front().isEmpty())
        return;
    finish(codes.front());
}

void ScanCodePage::back()
{
    if (!answered_)
        finish(std::nullopt);
}

void ScanCodePage::finish(std::optional<QString> text)
{
    // Set before the signal, because a directly connected slot runs inside emit and may come back
    // into this page.
    answered_ = true;
    emit answer(text);
}

QCoro::Task<std::optional<QString>> scanQrCode(QWidget *context, FrameSources sources)
{
    if (!context)
        co_return std::nullopt;
    QWidget *window = context->window();
    // The dialog is a child of the window and dies with it, so the pointer has to be checked again
    // after the await.
    QPointer<QDialog> dialog(new QDialog(window));
    dialog->setObjectName(QStringLiteral("scan-code-dialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new ScanCodePage(sources());
    layout->addWidget(page);
    // Shared with the slot, so the result outlives the dialog. It stays empty when the dialog ends
    // without an answer.
    auto scanned = std::make_shared<std::optional<QString>>();
    QObject::connect(page, &ScanCodePage::answer, dialog, [scanned, d = dialog.data()](const std::optional<QString> &text) {
        *scanned = text;
        d->done(text ? QDialog::Accepted : QDialog::Rejected);
    });
    dialog->setGeometry(window->geometry());
    auto showing = awaitDialog(dialog.data());
    co_await showing;
    // The camera is released with the page.
    if (dialog)
        dialog->deleteLater();
    co_return *scanned;
}

} // namespace kuvra
