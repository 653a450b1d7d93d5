#pragma once

#include "pos_till/camera_scan.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

// The camera page that reads an enrolment code: a bar with a back button and the live picture
// filling the rest; it looks for QR codes only. It answers once, with the text of the first QR code it sees or none when the
// person goes back, and releases the camera when it goes.
class ScanCodePage final : public QWidget {
    Q_OBJECT
public:
    explicit ScanCodePage(std::unique_ptr<FrameSource> source, QWidget *parent = nullptr);
    ~ScanCodePage() override;

    bool answered() const { return answered_; }
    // One detection: the codes found in one picture, in the decoder's order. Only the first
    // counts, and only when it has text.
    void onDetect(const QStringList &codes);
    void back();

signals:
    void answer(const std::optional<QString> &text);

private:
    class Picture;

    void finish(std::optional<QString> text);

    std::unique_ptr<FrameSource> source_;
    Picture *picture_;
    bool answered_ = false;
};

// Where the scan page's pictures come from; the computer's camera unless a test gives its own.
using FrameSources = std::function<std::unique_ptr<FrameSource>()>;

// Shows the scan page over the whole of context's window and gives the text of the code it read,
// or none when the person went back (or the window went first).
QCoro::Task<std::optional<QString>> scanQrCode(QWidget *context, FrameSources sources = cameraFrameSource);

} // namespace kuvra
