#pragma once

#include <QToolButton>

#include <functional>

class QAction;

namespace tarnwick {

class SettingsStore;

// The pull-down in the video editor's toolbar that decides what Save does: replace the
// recording or write a separate file, uncompressed or compressed. It reads and writes the
// stored save settings, so the choice is remembered for every later editor.
class SaveModeMenu final : public QToolButton {
    Q_OBJECT

public:
    SaveModeMenu(SettingsStore& settings, std::function<void()> setUpCompression, QWidget* parent = nullptr);

    QAction* replaceChoice() const { return m_replace; }
    QAction* newFileChoice() const { return m_newFile; }
    QAction* uncompressedChoice() const { return m_uncompressed; }
    QAction* compressedChoice() const { return m_compressed; }
    QAction* setUpCompressionAction() const { return m_setUp; }
    // The symbol the button shows.
    QString symbol() const { return m_symbol; }

private:
    void sync();
    void write(bool replaces, bool compresses);

    SettingsStore& m_settings;
    QAction* m_replace;
    QAction* m_newFile;
    QAction* m_uncompressed;
    QAction* m_compressed;
    QAction* m_setUp;
    QString m_symbol;
};

} // namespace tarnwick
