#pragma once

#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"

#include "tests/support/CapturedLog.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace tarnwick::testing {

using brackwen::testing::runUntil;
using brackwen::testing::runUntilIdle;

// The edit data stored beside a capture's picture; none while there are none.
inline std::optional<QJsonObject> storedDocument(const CaptureItem& item)
{
    QFile file(QFileInfo(item.historyURL.toLocalFile()).path() + QStringLiteral("/document.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline qsizetype storedMarks(const CaptureItem& item)
{
    const auto document = storedDocument(item);
    return document ? document->value(QStringLiteral("annotations")).toArray().size() : -1;
}

inline Annotation redRectangle(Rect rect)
{
    return Annotation{QUuid::createUuid(), Shape::Rectangle{rect, false}, rgba::red, 6};
}

// A coordinator over a real library in the test's own home, with a clock that moves only
// when the test says so.
class EditorTest : public LibraryTest {
protected:
    ~EditorTest() override
    {
        for (EditorWindow* window : coordinator.windows())
            window->close();
        // Closed windows go before the library and the style resources they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CaptureItem storedPicture(int width = 300, int height = 200, double scale = 1)
    {
        return stored(capture(picture(width, height), scale));
    }

    EditorWindow* open(const CaptureItem& item)
    {
        coordinator.perform(EditorCommand::open(item));
        EditorWindow* found = nullptr;
        runUntil([&] {
            for (EditorWindow* window : coordinator.windows())
                if (window->session().item() && window->session().item()->record.id == item.record.id)
                    found = window;
            return found != nullptr;
        });
        return found;
    }

    // Adds a mark as one undo step, as a gesture ends.
    void addMark(EditorWindow& window, Rect rect = {20, 20, 60, 40})
    {
        AnnotationDocument document = window.session().document();
        document.annotations.append(redRectangle(rect));
        window.session().commit(std::move(document), QStringLiteral("Rectangle"));
    }

    // Lets the waiting autosave (and every other wait) run out, and the pass end.
    bool runAutosave(EditorWindow& window)
    {
        QSignalSpy ended(&window.autosave(), &EditorAutosave::passEnded);
        // The observation of the last change schedules the pass on the next turn.
        QCoreApplication::processEvents();
        sleeper.wake();
        return runUntil([&] { return !ended.isEmpty(); });
    }

    CapturedLog log;
    ManualSleeper sleeper;
    EditorCoordinator coordinator{{library, pasteboard, settings, defaults, nullptr, sleeper}};
};

} // namespace tarnwick::testing
