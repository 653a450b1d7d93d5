#pragma once

#include "pos_till/camera_scan.h"
#include "till/qr_image.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

namespace kuvra::testing {

// Frames a test hands to the scan screen once it has started, one event each.
class ScriptedFrames final : public FrameSource {
public:
    explicit ScriptedFrames(QList<QImage> frames = {}) : frames_(std::move(frames)) {}
    void start() override;
    bool available() const override { return hasCamera; }
    void setTorch(bool on) override { torch = on; }
    void switchCamera() override { ++switches; }

    bool hasCamera = true;
    bool torch = false;
    int switches = 0;

private:
    QList<QImage> frames_;
};

} // namespace kuvra::testing
