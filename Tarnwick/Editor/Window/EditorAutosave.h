#pragma once

#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrin {
class Sleeper;
}

namespace tarnwick {

class CaptureLibrary;
class EditorSession;

// Keeps an editor window's edit data on disk without asking: a pass one second after the
// last change writes the document as the capture's "document.json" when it changed, renders
// the edited picture for the drag handle off the main thread and writes the file a drag hands
// out. saveNow() writes at once (closing, quitting, before a Save). Nothing is written while
// a gesture runs or text is typed; their end changes the session, which schedules a pass.
//
// Main thread only; the wait runs on the sleeper given.
class EditorAutosave : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds delay{1000};
    // The longest side of the drag preview: more than the drag image needs at any pixel ratio.
    static constexpr int previewSide = 512;

    struct PreparedDrag {
        AnnotationDocument document;
        QString path;
    };

    struct Hooks {
        // A gesture or in-place typing is under way.
        std::function<bool()> busy;
        // The rendered picture of the document last previewed, at most previewSide pixels a side.
        std::function<void(const QImage&)> previewed;
    };

    // The session, library and sleeper outlive this object. What the session shows now counts
    // as written.
    EditorAutosave(EditorSession& session, CaptureLibrary& library, kestrin::Sleeper& sleeper, Hooks hooks,
                   QObject* parent = nullptr);
    ~EditorAutosave() override;

    // (Re)starts the wait; the pass runs after the last of a burst of calls.
    void schedule();
    // Drops the pending pass, if it still waits.
    void cancel();
    bool isScheduled() const { return m_scheduled; }

    // Ends typing, settles a style preview and writes the edit data at once when they changed.
    // With `abandoningCrop` a crop rectangle still being dragged is dropped; either way it is
    // not part of what is written.
    void saveNow(bool abandoningCrop);

    const std::optional<AnnotationDocument>& savedDocument() const { return m_saved; }
    const std::optional<AnnotationDocument>& previewedDocument() const { return m_previewed; }
    const std::optional<PreparedDrag>& preparedDrag() const { return m_prepared; }
    void setPreparedDrag(std::optional<PreparedDrag> drag) { m_prepared = std::move(drag); }

signals:
    // A pass ended, whether it wrote anything or not.
    void passEnded();

private:
    static QCoro::Task<> waitThenRun(QPointer<EditorAutosave> self, quint64 generation);
    static QCoro::Task<> pass(QPointer<EditorAutosave> self);

    EditorSession& m_session;
    CaptureLibrary& m_library;
    kestrin::Sleeper& m_sleeper;
    Hooks m_hooks;
    AppLog m_log{LogCategory::editor};
    std::optional<AnnotationDocument> m_saved;
    std::optional<AnnotationDocument> m_previewed;
    std::optional<PreparedDrag> m_prepared;
    quint64 m_generation = 0;
    bool m_scheduled = false;
};

} // namespace tarnwick
