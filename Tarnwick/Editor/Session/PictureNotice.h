#pragma once

#include <QString>

namespace tarnwick {

// What a picture command tells the window to show.
struct PictureNotice {
    enum class Kind {
        // The PNG data could not be made; `operation` names what failed, for the log.
        failed,
        copied,
        nothingToPaste,
        // The pasted picture has more pixels than any picture may have.
        tooLarge,
    };

    Kind kind = Kind::copied;
    QString operation;

    static PictureNotice failed(QString operation) { return {Kind::failed, std::move(operation)}; }
    static PictureNotice copied() { return {Kind::copied, {}}; }
    static PictureNotice nothingToPaste() { return {Kind::nothingToPaste, {}}; }
    static PictureNotice tooLarge() { return {Kind::tooLarge, {}}; }

    friend bool operator==(const PictureNotice&, const PictureNotice&) = default;
};

} // namespace tarnwick
