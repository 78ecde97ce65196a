#include "Tarnwick/SettingsUI/FolderButtons.h"

#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SharedUI/FilePanels.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>

namespace tarnwick {

namespace {

QCoro::Task<> chooseFolder(QPointer<SettingsStore> store)
{
    const std::optional<QString> folder = co_await FilePanels::chooseFolder(store->saveFolder());
    // Cancelled, or the store went while the panel was open.
    if (folder && store)
        store->setSaveFolder(*folder);
}

} // namespace

FolderButtons::FolderButtons(SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_show(new kestrin::PillButton(settingsText("Show in Folder")))
    , m_choose(new kestrin::PillButton(settingsText("Choose…")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_show);
    layout->addWidget(m_choose);
    connect(m_show, &QAbstractButton::clicked, this,
            [this] {
                // The default folder is made on the first save; shown before that, it is made now.
                const QString folder = m_store.saveFolder();
                QDir().mkpath(folder);
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            });
    connect(m_choose, &QAbstractButton::clicked, this, [this] { [[maybe_unused]] auto task = chooseFolder(&m_store); });
}

} // namespace tarnwick
