#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

// Where the scan screen's pictures come from: the computer's camera, or a test's images.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrameSource() override = default;

    virtual void start() {}
    // Whether there is a camera to take pictures with at all.
    virtual bool available() const { return true; }
    virtual void setTorch(bool on) { (void)on; }
    // The next camera, after the last the first.
    virtual void switchCamera() {}

signals:
    void frame(const QImage &image);
};

// The computer's cameras through Qt Multimedia; without a camera it sends no frame.
std::unique_ptr<FrameSource> cameraFrameSource();

// The texts of the QR codes and shop barcodes in image (QR codes only with qrOnly), in the order
// the decoder found them; codes without text are left out.
QStringList decodeCodes(const QImage &image, bool qrOnly = false);

// The camera screen: the live picture with a 240-point viewfinder, a torch and a switch-camera
// button, and back; on a computer without a camera, a line that says so in place of the picture
// and its buttons, and back. It answers once: with the first code it sees, or none when the person goes
// back.
class CameraScanPage final : public QWidget {
    Q_OBJECT
public:
    explicit CameraScanPage(std::unique_ptr<FrameSource> source, QWidget *parent = nullptr);
    ~CameraScanPage() override;

    bool done() const { return done_; }
    // One detection: the codes of one frame. The first text closes the page with it.
    void onDetect(const QStringList &codes);
    void back();

signals:
    void answered(const std::optional<QString> &text);

private:
    class Picture;

    void answer(std::optional<QString> text);

    std::unique_ptr<FrameSource> source_;
    Picture *picture_;
    bool torch_ = false;
    bool done_ = false;
};

// Shows the camera screen over the whole of context's window and answers with the text of the
// first code it sees, or none when the person goes back. source is the camera when none.
QCoro::Task<std::optional<QString>> scanWithCamera(QWidget *context, std::unique_ptr<FrameSource> source = nullptr);

} // namespace kuvra
