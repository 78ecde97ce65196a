/*
 * Recognises requests to open a recording for editing and opens it in the video editor, which is
 * built on first use and kept for later calls.
 */
#include "Quillmere/ActionRouter.h"

#include "Quillmere/VideoEditorParts.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/SharedUI/FilePanels.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"

#include <QApplication>

namespace quillmere {

using namespace tarnwick;

bool ActionRouter::editsRecording(const AppAction& action)
{
    const auto* editor = action.as<AppAction::Editor>();
    // An action of another kind, or an editor command other than Open, leaves a null pointer here,
    // so the answer is false without reading an item.
    const auto* open = editor ? editor->command.as<EditorCommand::Open>() : nullptr;
    return open && open->item.record.isRecording();
}

void ActionRouter::editRecording(const CaptureItem& item)
{
    videoEditor().open(item);
}

VideoEditorCoordinator& ActionRouter::videoEditor()
{
    if (m_videoEditor)
        return *m_videoEditor->coordinator;
    // The parts must exist before the coordinator, because the services below are filled from
    // their editing and inspector members.
    m_videoEditor = std::make_unique<VideoEditorParts>(m_dependencies.library);
    VideoEditorServices services{
        .library = m_videoEditor->editing,
        .settings = m_dependencies.settings,
        .defaults = m_dependencies.defaults,
        .inspector = m_videoEditor->inspector,
        .makePlayer = [] { return std::make_unique<LiveMoviePlayer>(OwnSoundGate::shared()); },
        .saveLocation = &FilePanels::saveLocation,
    };
    m_videoEditor->coordinator = std::make_unique<VideoEditorCoordinator>(std::move(services), [] { tarnwick::beep(); });
    return *m_videoEditor->coordinator;
}

} // namespace quillmere
