/*
 * Edits a number through a binding: the buttons add a step to the stored value, and typed text is
 * committed on Return or when the field loses focus. After a write the value is read back, so the
 * field shows what the owner kept rather than what was asked for. m_shown holds the text last put
 * into the field, which is how an untouched field is told from an edited one. refresh() leaves the
 * field alone while it has focus.
 */
#include "Tarnwick/Editor/Styles/PictureBars/PointStepper.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/PictureBars/BarIcon.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace tarnwick {

namespace {

// Leaves out the thousands separator, so 1234.5 reads "1234.5" in English and not "1,234.5".
QLocale plain(QLocale locale)
{
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

PointStepper::PointStepper(Binding<double> value, double step, const QString& help, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_step(step)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_minus = new BarIcon(QStringLiteral("minus"), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Smaller")),
                          [this] { stepBy(-m_step); }, this);
    m_plus = new BarIcon(QStringLiteral("plus"), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Larger")),
                         [this] { stepBy(m_step); }, this);
    for (BarIcon* button : {m_minus, m_plus})
        button->setAutoRepeat(true);

    m_field = new QLineEdit(this);
    m_field->setFixedWidth(fieldWidth);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setToolTip(help);
    m_field->setAccessibleName(help);
    m_field->setFont(Caption::digits(m_field->font()));
    m_validator = new QDoubleValidator(m_field);
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_field->setValidator(m_validator);
    // QLineEdit signals Return only for text its validator accepts. Leaving the field is caught by
    // this filter instead, whatever the text, so commitTyped() has to cope with unreadable input.
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &PointStepper::commitTyped);

    m_unit = new QLabel(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "pt")), this);
    Caption::style(*m_unit);

    row->addWidget(m_minus);
    row->addWidget(m_field);
    row->addWidget(m_plus);
    row->addWidget(m_unit);
    row->addSpacing(4);
    // Needs both the field and the validator; it also fills in the first text.
    applyLocale();
}

QString PointStepper::text(double value, const QLocale& locale)
{
    // Rounded before the test for a whole number: 11.96 becomes 12 and shows as "12", not "12.0",
    // while 12.34 becomes 12.3 and keeps its digit.
    const double tenths = std::round(value * 10) / 10;
    if (tenths == std::trunc(tenths))
        return plain(locale).toString(tenths, 'f', 0);
    return plain(locale).toString(tenths, 'f', 1);
}

std::optional<double> PointStepper::parse(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // Infinity and NaN are refused as well, so typing cannot put them into the binding.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void PointStepper::refresh()
{
    if (m_value.get && !m_field->hasFocus())
        showValue(m_value.get());
}

void PointStepper::showValue(double value)
{
    // Remembered together with the field's text; if the two were set apart, commitTyped() would
    // take a shown value for an edit.
    m_shown = text(value, locale());
    m_field->setText(m_shown);
}

void PointStepper::stepBy(double delta)
{
    if (!m_value.get || !m_value.set)
        return;
    // Steps the stored value, not the rounded text: 12.34 plus 1 stores 13.34 and shows "13.3".
    m_value.set(m_value.get() + delta);
    if (m_field->hasFocus())
        m_field->clearFocus();
    refresh();
}

// Return followed by leaving the field calls this twice. The first call shows the stored value and
// renews m_shown, so the second finds no edit.
void PointStepper::commitTyped()
{
    // The field as it was shown is no edit: writing it back would round the value to a tenth.
    if (m_field->text() == m_shown)
        return;
    if (const auto typed = parse(m_field->text(), locale()); typed && m_value.set)
        m_value.set(*typed);
    // The stored value, which may have been brought into range.
    if (m_value.get)
        showValue(m_value.get());
}

bool PointStepper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut)
        commitTyped();
    // The event is only observed and still reaches the field, which needs it to end its own
    // editing state.
    return QWidget::eventFilter(watched, event);
}

void PointStepper::applyLocale()
{
    // The validator must accept the same decimal separator that text() writes and parse() reads.
    m_validator->setLocale(locale());
    refresh();
}

void PointStepper::changeEvent(QEvent* event)
{
    // The field follows the user's locale when it changes.
    if (event->type() == QEvent::LocaleChange)
        applyLocale();
    QWidget::changeEvent(event);
}

} // namespace tarnwick
