/*
 * Answers questions about a recording target by visiting its variant: which display it is on, its
 * frame, its log name and its hash. The visitors list the alternatives one by one, so a new
 * alternative has to be handled in each of them before this compiles.
 */
#include "Tarnwick/Core/Captures/RecordingTarget.h"

#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/Core/Overloaded.h"

namespace tarnwick {

// std::visit needs one return type from all lambdas, so Area and Display wrap their display to
// match the optional that Window already holds.
std::optional<DisplayInfo> RecordingTarget::display() const
{
    return std::visit(Overloaded{
                          [](const Area& a) { return std::optional(a.on); },
                          [](const Window& w) { return w.on; },
                          [](const Display& d) { return std::optional(d.display); },
                      },
                      value);
}

GlobalRect RecordingTarget::frame() const
{
    return std::visit(Overloaded{
                          [](const Area& a) { return a.rect; },
                          [](const Window& w) { return w.window.frame; },
                          [](const Display& d) { return d.display.frame; },
                      },
                      value);
}

QString RecordingTarget::caseName() const
{
    return std::visit(Overloaded{
                          [](const Area&) { return QStringLiteral("area"); },
                          [](const Window&) { return QStringLiteral("window"); },
                          [](const Display&) { return QStringLiteral("display"); },
                      },
                      value);
}

size_t qHash(const RecordingTarget& target, size_t seed)
{
    // The global qualifier is needed because the overloads in this namespace hide Qt's own for
    // integers.
    seed = ::qHash(target.value.index(), seed);
    // The inner hash becomes the seed of the outer one, so both fields count.
    return std::visit(Overloaded{
                          [seed](const RecordingTarget::Area& a) { return qHash(a.on, qHash(a.rect, seed)); },
                          [seed](const RecordingTarget::Window& w) { return hashOptional(w.on, qHash(w.window, seed)); },
                          [seed](const RecordingTarget::Display& d) { return qHash(d.display, seed); },
                      },
                      target.value);
}

} // namespace tarnwick
