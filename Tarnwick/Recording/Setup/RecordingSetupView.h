#pragma once

#include "Tarnwick/Recording/RecordingChoice.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;

namespace tarnwick {

class CircleButton;
class KindSwitch;
class MicrophoneChip;
class RecordButton;
class RecordingSetupModel;

// The set-up's capsule, left to right: Video/GIF, the size, the microphone menu, the
// sound, clicks and cursor toggles and the record button. Every control shows a field of
// the model and writes it back. Return and Escape belong to the panel, not to this view.
class RecordingSetupView final : public QWidget {
    Q_OBJECT

public:
    using SizeTyped = std::function<void(int width, int height)>;
    using Choose = std::function<void(RecordingChoice choice)>;

    // margin: clear room around the capsule for its shadow.
    RecordingSetupView(RecordingSetupModel& model, SizeTyped onSize, Choose choose, int margin,
                       QWidget* parent = nullptr);

    // Reads a typed width or height: a number in the user's locale (or plainly written),
    // taken to whole points; nothing for anything else.
    static std::optional<int> parseSize(const QString& text);

    // Takes the size being typed in the focused field, as leaving the field would.
    void commitTyping();

    KindSwitch* kindSwitch() const { return m_switch; }
    // Null unless the size can be typed.
    QLineEdit* widthField() const { return m_widthField; }
    QLineEdit* heightField() const { return m_heightField; }
    // Null when the size can be typed.
    QLabel* sizeLabel() const { return m_sizeLabel; }
    MicrophoneChip* microphoneChip() const { return m_chip; }
    QMenu* microphoneMenu() const { return m_menu; }
    CircleButton* soundToggle() const { return m_sound; }
    CircleButton* clicksToggle() const { return m_clicks; }
    CircleButton* cursorToggle() const { return m_cursor; }
    RecordButton* recordButton() const { return m_record; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* sizeField(bool isWidth);
    void commit(QLineEdit* field, bool isWidth);
    void showSize();
    void showMicrophone();
    void showOptions();
    void fillMenu();

    QPointer<RecordingSetupModel> m_model;
    SizeTyped m_onSize;
    Choose m_choose;
    int m_margin;
    KindSwitch* m_switch = nullptr;
    QLineEdit* m_widthField = nullptr;
    QLineEdit* m_heightField = nullptr;
    QLabel* m_sizeLabel = nullptr;
    MicrophoneChip* m_chip = nullptr;
    QMenu* m_menu = nullptr;
    CircleButton* m_sound = nullptr;
    CircleButton* m_clicks = nullptr;
    CircleButton* m_cursor = nullptr;
    RecordButton* m_record = nullptr;
};

} // namespace tarnwick
