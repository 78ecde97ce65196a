#pragma once

#include "Tarnwick/Editor/Styles/PictureBars/Binding.h"

#include <QLocale>
#include <QWidget>

#include <optional>

class QDoubleValidator;
class QLabel;
class QLineEdit;

namespace tarnwick {

class BarIcon;

// A value in points: minus, a number field and plus, then "pt". The buttons repeat while
// held; the field shows and reads decimals the way the user's locale writes them, with at
// most one digit after the separator. The stepper applies no limits: it writes the stepped
// or typed value and shows whatever the owner stored. Text that is no number changes nothing.
class PointStepper : public QWidget {
    Q_OBJECT

public:
    static constexpr int fieldWidth = 34;

    PointStepper(Binding<double> value, double step, const QString& help, QWidget* parent = nullptr);

    // Shows the stored value again (after a change made elsewhere).
    void refresh();

    // The field's text for a value in a locale: 12 as "12", 12.34 as "12.3" ("12,3" in German).
    static QString text(double value, const QLocale& locale);
    // A typed number in a locale; nothing when the text is not one.
    static std::optional<double> parse(const QString& text, const QLocale& locale);

    BarIcon* minus() const { return m_minus; }
    BarIcon* plus() const { return m_plus; }
    QLineEdit* field() const { return m_field; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitTyped();
    void showValue(double value);
    void stepBy(double delta);
    void applyLocale();

    Binding<double> m_value;
    double m_step;
    BarIcon* m_minus = nullptr;
    QLineEdit* m_field = nullptr;
    QDoubleValidator* m_validator = nullptr;
    BarIcon* m_plus = nullptr;
    QLabel* m_unit = nullptr;
    QString m_shown;
};

} // namespace tarnwick
