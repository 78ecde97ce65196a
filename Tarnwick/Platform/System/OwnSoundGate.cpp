/*
 * Counts the live holds in an atomic number that hold objects raise and lower; beep() rings only
 * while it is zero.
 */
#include "Tarnwick/Platform/System/OwnSoundGate.h"

#include <QApplication>

#include <utility>

namespace tarnwick {

OwnSoundGate::Hold::Hold(OwnSoundGate& gate) : m_gate(&gate)
{
    ++m_gate->m_holds;
}

// The count stays as it is: the emptied hold no longer lowers it when destroyed.
OwnSoundGate::Hold::Hold(Hold&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) { }

OwnSoundGate::Hold& OwnSoundGate::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // Takes over the old gate, whose count drops when this local ends.
        Hold released(std::move(*this));
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

OwnSoundGate::Hold::~Hold()
{
    if (m_gate)
        --m_gate->m_holds;
}

OwnSoundGate& OwnSoundGate::shared()
{
    static OwnSoundGate gate;
    return gate;
}

void beep(const OwnSoundGate& gate)
{
    if (gate.isOpen())
        QApplication::beep();
}

} // namespace tarnwick
