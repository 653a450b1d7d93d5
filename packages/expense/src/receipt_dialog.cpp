/*
 * Fetches one receipt and shows it in a dialog that starts with a progress bar. The constructor
 * builds the frame, the first showEvent starts fetch, and fetch ends by swapping the bar for a
 * photo or a line of text through showContent. A failed call, an answer of the wrong shape and
 * data that is no image all end in the same line. Since the dialog can be closed while the answer
 * is on its way, fetch checks that it still exists before touching it.
 */
#include "receipt_dialog.h"

#include "claim_texts.h"
#include "expense_strings.h"

#include "sync/detach.h"

#include <QDialogButtonBox>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra::expense {
namespace {

using Json = nlohmann::json;

// Bounds for each side of the room given to a photo. The least must not exceed the most, as
// std::clamp requires.
constexpr int kMostSide = 800;
constexpr int kLeastSide = 160;
// The dialog's frame, margins and the gap between the photo and the buttons.
constexpr int kRoomAround = 120;

QWidget *progressBox()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("receiptProgress"));
    box->setFixedHeight(120);
    auto *layout = new QVBoxLayout(box);
    auto *progress = new QProgressBar;
    // A range of 0 to 0 makes Qt show a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    return box;
}

QLabel *line(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("receiptText"));
    // Keeps Qt from reading a text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The image of an answer, or none when it holds no image that can be shown.
std::optional<QImage> imageOf(const Json &answer)
{
    const Json &data = valueAt(answer, "data");
    if (!data.is_string())
        return std::nullopt;
    // With this option a character outside the alphabet fails the whole decoding; by default Qt
    // would skip it and return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data.get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The format is found from the bytes themselves, so the answer's "mime" plays no part here.
    // Bytes that are no known image give a null image.
    QImage image = QImage::fromData(*decoded);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

ReceiptDialog::ReceiptDialog(std::shared_ptr<ExpenseBackend> backend, QString claimId, QWidget *parent)
    : QDialog(parent), backend_(std::move(backend)), claimId_(std::move(claimId))
{
    const auto &strings = expenseStrings().current();
    setObjectName(QStringLiteral("receiptDialog"));
    setWindowTitle(strings.receipt);
    auto *layout = new QVBoxLayout(this);
    // Must exist before showContent, which puts its widget into it.
    body_ = new QVBoxLayout;
    layout->addLayout(body_, 1);
    showContent(progressBox());
    buttons_ = new QDialogButtonBox;
    auto *close = buttons_->addButton(strings.close, QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons_);
}

// Starts the fetch at the first show only. The flag is set before the coroutine starts, so showing
// the dialog again sends no second call.
void ReceiptDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!std::exchange(fetched_, true))
        detach(fetch(), "Fetching a receipt");
}

QCoro::Task<void> ReceiptDialog::fetch()
{
    QPointer<ReceiptDialog> self(this);
    const auto &strings = expenseStrings().current();
    Json answer;
    bool failed = false;
    // The failure is just noted, so the one check of self below covers both outcomes before the
    // dialog is used.
    try {
        auto asking = backend_->call(QStringLiteral("expense.receipt"), Json{{"id", claimId_.toStdString()}});
        answer = co_await asking;
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed || !answer.is_object()) {
        self->showContent(line(strings.receiptUnreadable));
        co_return;
    }
    // A PDF is known by its "mime" alone and its data is not read; an answer with another type, or
    // none, is tried as an image.
    if (valueAt(answer, "mime") == "application/pdf") {
        self->showContent(line(strings.receiptIsPdf));
        co_return;
    }
    const std::optional<QImage> image = imageOf(answer);
    if (!image) {
        self->showContent(line(strings.receiptUnreadable));
        co_return;
    }
    // The photo fits the window the dialog opens over (or the screen), with room for the dialog's
    // margins and its Close button, so the button is always in sight.
    const QWidget *over = self->parentWidget() ? self->parentWidget()->window() : nullptr;
    const QRect room = over ? over->geometry() : self->screen()->availableGeometry();
    // In a window of 360 by 640 with buttons 30 high, the room is 240 by 490, and a photo of 900
    // by 1600 shrinks to about 240 by 427. A window 200 wide would leave 80, which is raised to
    // 160; one 2000 wide is held to 800.
    const QSize most(std::clamp(room.width() - kRoomAround, kLeastSide, kMostSide),
                     std::clamp(room.height() - kRoomAround - self->buttons_->sizeHint().height(), kLeastSide, kMostSide));
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("receiptImage"));
    picture->setAlignment(Qt::AlignCenter);
    // A photo is only ever made smaller: one that fits on both sides keeps its size.
    picture->setPixmap(QPixmap::fromImage(image->width() > most.width() || image->height() > most.height()
                                              ? image->scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                              : *image));
    self->showContent(picture);
}

// Replaces what the dialog shows; the first call, from the constructor, finds nothing to replace.
// The old widget is hidden at once because deleteLater waits for the event loop, and until then it
// would still be painted beside the new one. The layout gives the new widget to the dialog, which
// then owns it.
void ReceiptDialog::showContent(QWidget *content)
{
    if (content_) {
        body_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    body_->addWidget(content_);
}

// Returns at once, as open does not wait for the dialog to finish. The dialog deletes itself when
// closed, so a caller that keeps the pointer has to expect it to dangle after that.
ReceiptDialog *openReceiptDialog(QWidget *context, std::shared_ptr<ExpenseBackend> backend, QString claimId)
{
    auto *dialog = new ReceiptDialog(std::move(backend), std::move(claimId), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

} // namespace kuvra::expense
