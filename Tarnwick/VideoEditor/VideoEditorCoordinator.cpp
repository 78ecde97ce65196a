/*
 * Keeps the open video editors, one controller per recording in the order they were opened. open()
 * searches them by record id and either shows the window found or builds a controller, hooks its
 * onClose, stores it and shows its window. A closing window comes back through onClose, which
 * takes the controller out of the list and leaves its deletion to the event loop.
 */
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"

#include <QPointer>

#include <algorithm>

namespace tarnwick {

VideoEditorCoordinator::VideoEditorCoordinator(VideoEditorServices services, Beep beep, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_beep(std::move(beep))
{ }

VideoEditorCoordinator::~VideoEditorCoordinator() = default;

std::vector<VideoEditorWindowController*> VideoEditorCoordinator::windows() const
{
    std::vector<VideoEditorWindowController*> open;
    for (const auto& controller : m_windows)
        open.push_back(controller.get());
    return open;
}

void VideoEditorCoordinator::open(const CaptureItem& item)
{
    if (!item.record.isRecording()) {
        if (m_beep)
            m_beep();
        return;
    }
    for (const auto& controller : m_windows) {
        if (controller->model().item().record.id == item.record.id) {
            kestrin::AppWindows::show(controller->makeWindow());
            return;
        }
    }
    auto controller = std::make_unique<VideoEditorWindowController>(item, m_services);
    QPointer<VideoEditorCoordinator> self(this);
    QPointer<VideoEditorWindowController> weak(controller.get());
    // The callback is stored in the very controller it names, so it holds guarded pointers and no
    // ownership.
    controller->onClose = [self, weak] {
        if (!self || !weak)
            return;
        auto& open = self->m_windows;
        const auto found = std::find_if(open.begin(), open.end(), [&](const auto& c) { return c.get() == weak.data(); });
        if (found == open.end())
            return;
        // The window is still in its close handling: the controller goes once that is over.
        found->release()->deleteLater();
        // release() has already emptied this entry, so erasing it destroys no controller.
        open.erase(found);
    };
    // Taken before the move, after which the local pointer is null while the controller stays at
    // its address.
    VideoEditorWindowController& made = *controller;
    m_windows.push_back(std::move(controller));
    kestrin::AppWindows::show(made.makeWindow());
}

} // namespace tarnwick
