/*
 * Builds the capsule's controls and keeps them in step with the model. A click or finished typing
 * calls a setter on the model, and the model's signals run the show methods, which copy its values
 * back into the controls. The size also goes out through m_onSize and the chosen kind of recording
 * through m_choose. The view does not own the model and holds it through a QPointer, so handlers
 * test for null before using it.
 */
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"

#include "Tarnwick/Recording/CircleButton.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/RecordingTexts.h"
#include "Tarnwick/Recording/Setup/KindSwitch.h"
#include "Tarnwick/Recording/Setup/MicrophoneChip.h"
#include "Tarnwick/Recording/Setup/RecordButton.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace tarnwick {

namespace {

QString text(const char* key)
{
    return RecordingTexts::text(key);
}

QString plain(int value)
{
    return QString::number(value);
}

} // namespace

RecordingSetupView::RecordingSetupView(RecordingSetupModel& model, SizeTyped onSize, Choose choose, int margin,
                                       QWidget* parent)
    : QWidget(parent), m_model(&model), m_onSize(std::move(onSize)), m_choose(std::move(choose)), m_margin(margin)
{
    // paintEvent hands over only the capsule's rectangle, so the ring of m_margin around it has to
    // stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(RecordingStyle::font(12));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    // The capsule starts margin in from the widget's edges, so the padding is added to that: a
    // margin of 20 puts the controls 28 in on the left and 26 in on the other sides.
    row->setContentsMargins(margin + 8, margin + 6, margin + 6, margin + 6);
    // Holds the widget at the layout's size hint, so it grows and shrinks with the texts in it and
    // nobody has to resize it.
    row->setSizeConstraint(QLayout::SetFixedSize);

    m_switch = new KindSwitch(this);
    // Set before the connect below, so this first value cannot come back as the user's choice.
    m_switch->setMakesGIF(model.makesGIF());
    connect(m_switch, &KindSwitch::chosen, this, [this](bool gif) {
        if (m_model)
            m_model->setMakesGIF(gif);
    });
    row->addWidget(m_switch);

    auto* size = new QHBoxLayout;
    size->setSpacing(3);
    size->setContentsMargins(4, 0, 4, 0);
    // Asked once, here: the view has either both fields or the label for its whole life. showSize
    // relies on that and takes a null label to mean that both fields exist.
    if (model.editableSize()) {
        m_widthField = sizeField(true);
        auto* times = new QLabel(QStringLiteral("×"), this);
        QPalette palette = times->palette();
        palette.setColor(QPalette::WindowText, RecordingStyle::tertiary());
        times->setPalette(palette);
        m_heightField = sizeField(false);
        size->addWidget(m_widthField);
        size->addWidget(times);
        size->addWidget(m_heightField);
    } else {
        m_sizeLabel = new QLabel(this);
        QPalette palette = m_sizeLabel->palette();
        palette.setColor(QPalette::WindowText, RecordingStyle::secondary());
        m_sizeLabel->setPalette(palette);
        size->addWidget(m_sizeLabel);
    }
    row->addLayout(size);

    m_chip = new MicrophoneChip(this);
    m_menu = new QMenu(this);
    // The menu is filled anew at each click, so it offers the microphones the model lists at that
    // moment and checks the one held then.
    connect(m_chip, &QAbstractButton::clicked, this, [this] {
        fillMenu();
        m_menu->popup(m_chip->mapToGlobal(QPoint(0, m_chip->height() + 4)));
    });
    row->addWidget(m_chip);

    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(2);
    const CircleButton::Discs discs{.off = 0, .offHovered = 0.04, .on = 0.08, .onHovered = 0.12};
    // Makes one toggle, tied to the model by a pair of member functions. The click handler copies
    // set and get, because they are parameters of this lambda and gone by the time anyone clicks.
    auto toggle = [&](const char* title, const QString& on, const QString& off, void (RecordingSetupModel::*set)(bool),
                      bool (RecordingSetupModel::*get)() const) {
        auto* button = new CircleButton(on, text(title), this);
        button->setCheckable(true);
        button->setOffSymbol(off);
        button->setDiscs(discs);
        button->setDimmedWhenOff(true);
        // Qt has already flipped the button's own check when clicked arrives. The handler negates
        // the model's value instead, so the model stays the one that decides and showOptions sets
        // the button to match it.
        connect(button, &QAbstractButton::clicked, this, [this, set, get] {
            if (m_model)
                (m_model->*set)(!(m_model->*get)());
        });
        toggles->addWidget(button);
        return button;
    };
    m_sound = toggle("Computer sound", QStringLiteral("speaker.wave.2"), QStringLiteral("speaker.slash"),
                     &RecordingSetupModel::setSystemAudio, &RecordingSetupModel::systemAudio);
    m_clicks = toggle("Highlight clicks", QStringLiteral("cursorarrow.click.2"), QString(),
                      &RecordingSetupModel::setClicks, &RecordingSetupModel::clicks);
    m_cursor = toggle("Show cursor", QStringLiteral("cursorarrow"), QString(), &RecordingSetupModel::setCursor,
                      &RecordingSetupModel::cursor);
    row->addLayout(toggles);

    m_record = new RecordButton(this);
    // The kind is read at the click, so a switch made since the view was built counts.
    connect(m_record, &QAbstractButton::clicked, this, [this] {
        if (m_model && m_choose)
            m_choose(m_model->makesGIF() ? RecordingChoice::gif : RecordingChoice::video);
    });
    row->addSpacing(4);
    row->addWidget(m_record);

    // The callback gets the size the model holds, not the text of the fields, which may be half
    // typed.
    connect(&model, &RecordingSetupModel::sizeChanged, this, [this] {
        showSize();
        // Whatever changed the size (typing, the frame, the owner's limits), the owner hears it.
        if (m_model && m_onSize)
            m_onSize(m_model->width(), m_model->height());
    });
    connect(&model, &RecordingSetupModel::microphoneChanged, this, &RecordingSetupView::showMicrophone);
    // A new level redraws the whole chip state, since name, state and level go to the chip in a
    // single call.
    connect(&model, &RecordingSetupModel::levelChanged, this, &RecordingSetupView::showMicrophone);
    connect(&model, &RecordingSetupModel::optionsChanged, this, &RecordingSetupView::showOptions);
    // The first fill calls the show methods directly and not through the signals, so m_onSize is
    // not called from the constructor.
    showSize();
    showMicrophone();
    showOptions();
}

// The user's locale is asked first and the C locale only if that fails. The order matters for text
// both can read: "1.280" is 1280 in a German locale, but 1.28 in the C locale.
std::optional<int> RecordingSetupView::parseSize(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // Keeps "nan", "inf" and huge numbers from being turned into an int. A NaN needs the isfinite
    // test, as the comparison with 1e6 is false for it. Negative numbers such as -5 pass and are
    // left to nearest and the model's setters.
    if (!ok || !std::isfinite(value) || std::abs(value) > 1e6)
        return std::nullopt;
    return RecordingSetupModel::nearest(value);
}

QLineEdit* RecordingSetupView::sizeField(bool isWidth)
{
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(40);
    field->setAccessibleName(isWidth ? text("Width") : text("Height"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, RecordingStyle::secondary());
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    // editingFinished comes on Return and when the field loses the focus; both end in commit.
    connect(field, &QLineEdit::editingFinished, this, [this, field, isWidth] { commit(field, isWidth); });
    return field;
}

// Submits only text the user has edited: typing sets the modified flag, while setText in showSize
// clears it. With the label in place of the fields both pointers are null, so no focused widget
// can match and the call does nothing.
void RecordingSetupView::commitTyping()
{
    QWidget* focused = focusWidget();
    if (!focused || (focused != m_widthField && focused != m_heightField))
        return;
    auto* field = static_cast<QLineEdit*>(focused);
    if (field->isModified()) {
        // Cleared before commit, because showSize leaves a field that already reads right
        // untouched, flag included. A second call would then submit the same typing again.
        field->setModified(false);
        commit(field, field == m_widthField);
    }
}

void RecordingSetupView::commit(QLineEdit* field, bool isWidth)
{
    if (!m_model)
        return;
    const std::optional<int> typed = parseSize(field->text());
    if (typed) {
        // Compared before the setter runs, since afterwards the model may hold the typed value in
        // either case. With 640 held, typing 640 gives true and the owner is told below; typing
        // 700 gives false and the sizeChanged handler tells it.
        const bool same = *typed == (isWidth ? m_model->width() : m_model->height());
        if (isWidth)
            m_model->setWidth(*typed);
        else
            m_model->setHeight(*typed);
        // A changed size has told the owner already; a submitted one tells it anyway.
        if (same && m_onSize)
            m_onSize(m_model->width(), m_model->height());
    }
    // Shows what was taken: the owner may have settled on another size, and text that is
    // no number goes back to the size held.
    showSize();
}

void RecordingSetupView::showSize()
{
    if (!m_model)
        return;
    if (m_sizeLabel) {
        m_sizeLabel->setText(plain(m_model->width()) + QStringLiteral(" × ") + plain(m_model->height()));
        return;
    }
    for (auto [field, value] : {std::pair{m_widthField, m_model->width()}, std::pair{m_heightField, m_model->height()}}) {
        // setText moves the cursor to the end and drops the selection and undo history, so a field
        // that already reads right is left alone. Text such as "0640" differs from "640" and is
        // replaced.
        if (field->text() != plain(value))
            field->setText(plain(value));
    }
}

void RecordingSetupView::showMicrophone()
{
    if (!m_model)
        return;
    // A level is passed only if a microphone is chosen and its use is allowed. One chosen but not
    // allowed still counts as on, with its name but no level.
    const bool on = m_model->microphone().has_value();
    const bool bars = on && m_model->microphones().allowed;
    m_chip->show(m_model->microphoneName(), on, bars ? std::optional(m_model->level()) : std::nullopt);
}

void RecordingSetupView::showOptions()
{
    if (!m_model)
        return;
    m_switch->setMakesGIF(m_model->makesGIF());
    // setChecked does not emit clicked, so these calls do not run the toggles' handlers and write
    // nothing back to the model.
    m_sound->setChecked(m_model->systemAudio());
    m_clicks->setChecked(m_model->clicks());
    m_cursor->setChecked(m_model->cursor());
    // Reads the checks just set above, so it has to come after them.
    for (CircleButton* button : {m_sound, m_clicks, m_cursor})
        button->setAccessibleValue(button->isChecked() ? text("On") : text("Off"));
    m_record->setMakesGIF(m_model->makesGIF());
}

void RecordingSetupView::fillMenu()
{
    // Cleared before the model is tested, so with the model gone the menu comes up empty and not
    // with old entries.
    m_menu->clear();
    if (!m_model)
        return;
    auto* group = new QActionGroup(m_menu);
    group->setExclusive(true);
    auto entry = [&](const QString& title, const std::optional<QString>& value) {
        QAction* action = m_menu->addAction(title);
        action->setCheckable(true);
        // An optional without a value equals only another one without a value, so the entry for
        // not recording is never checked along with one that holds a string. If the model's
        // microphone matches no entry, nothing is checked.
        action->setChecked(value == m_model->microphone());
        group->addAction(action);
        // The value is copied into the handler, which runs after this method has returned.
        // triggered does not come from setChecked, so building the menu changes nothing in the
        // model.
        connect(action, &QAction::triggered, this, [this, value] {
            if (m_model)
                m_model->setMicrophone(value);
        });
    };
    entry(text("Do Not Record Microphone"), std::nullopt);
    m_menu->addSeparator();
    entry(text("System Default Microphone"), QString(""));
    for (const Microphones::Device& device : m_model->microphones().devices)
        entry(device.name, device.id);
}

void RecordingSetupView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With a margin of 20, a widget of 400 × 80 gives a capsule of 360 × 40 at (20, 20).
    RecordingStyle::paintCapsule(painter, QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin),
                                 m_margin > 0);
}

} // namespace tarnwick
