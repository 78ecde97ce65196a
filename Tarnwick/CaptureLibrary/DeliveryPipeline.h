#pragma once

#include "Tarnwick/CaptureLibrary/CaptureRenderer.h"
#include "Tarnwick/CaptureLibrary/DeliveryThreads.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QPromise>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarnwick {

// The picture work of one delivery, on the delivery threads from the moment it is made:
// processing first, then the PNG, while the user's format and the thumbnail are made beside
// it, so that the history write can start as soon as the PNG is there.
//
// When processing fails, or its result cannot be encoded, the captured picture is kept as
// it came (at its captured scale) and the reason is handed on for the log.
class DeliveryPipeline {
public:
    struct Picture {
        QImage image;
        double scale = 1;
        // Empty when not even the captured picture could be encoded.
        QByteArray png;
        // Why the captured picture was kept instead of the processed one.
        std::optional<CaptureError> processingError;
        // Of the picture kept; the user's format only when it is asked for and not PNG.
        std::optional<QFuture<std::optional<QByteArray>>> userFormat;
        QFuture<std::optional<QImage>> thumbnail;
    };

    // Starts at once on `threads`, which must outlive the work. The user's format is encoded
    // only when `withUserFormat`.
    DeliveryPipeline(DeliveryThreads& threads, const CapturedImage& capture, const ScreenshotSettings& options,
                     bool withUserFormat);

    // The PNG as the clipboard hands it out: empty when there is none.
    QFuture<QByteArray> pngData() const { return m_pngData; }
    QFuture<Picture> picture() const { return m_picture; }
    QCoro::Task<CaptureResult<QByteArray>> userFormatData(Picture picture) const;
    static QCoro::Task<std::optional<QImage>> thumbnail(Picture picture);

private:
    static Picture run(DeliveryThreads& threads, const CapturedImage& capture, const ScreenshotSettings& options,
                       bool withUserFormat, QPromise<QByteArray>& png);

    ScreenshotSettings m_options;
    std::shared_ptr<QPromise<QByteArray>> m_pngPromise;
    QFuture<QByteArray> m_pngData;
    QFuture<Picture> m_picture;
};

} // namespace tarnwick
