#pragma once

#include "Tarnwick/SharedUI/FileType.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace tarnwick {

// The open and save panels. A panel of its own brings the application to the front while
// it is up and sends it back to the tray afterwards; a panel on a window (a sheet) does
// neither. Nothing means the user cancelled. Main thread.
class FilePanels {
public:
    FilePanels() = delete;

    // The editor's project files (".shot").
    static const FileType& projectType();
    // Every picture the application opens.
    static FileType imageTypes();

    static QCoro::Task<std::optional<QString>> chooseImage(bool projects);
    // Starts in the folder when one is given, else where the desktop starts.
    static QCoro::Task<std::optional<QString>> chooseFolder(QString startingAt = {});
    // Offers the types (all files when there are none) and returns a name whose extension
    // is one of them: a name typed with another extension (".tiff" for a PNG) gets the
    // chosen type's extension added, so that it never receives bytes of another format.
    // With a window the panel is a sheet on it.
    static QCoro::Task<std::optional<QString>> saveLocation(QString name, QString folder, QWidget* window,
                                                             QList<FileType> types);

    // The saved path made to agree with the offered types, `chosen` being the type whose
    // filter was selected.
    static QString agreeingPath(const QString& path, const QList<FileType>& types, qsizetype chosen);
    // The name with its extension replaced by the type's (or the type's added).
    static QString renamedFor(const QString& fileName, const QList<FileType>& types, const FileType& type);
};

} // namespace tarnwick
