#pragma once

#include <QStringView>

#include <compare>

namespace kestrin {

// Version strings are numbers separated by points ("1", "1.10.2", "2025.1"); nothing else
// (a prefix letter, a pre-release suffix) is one.
class Version {
public:
    Version() = delete;

    // Part by part as signed 64-bit numbers; a missing part counts as 0 (1.2 is 1.2.0), and
    // so does a part that is not a number or does not fit.
    static std::strong_ordering compare(QStringView a, QStringView b);
    // No empty part, and every part made of the ASCII digits 0 to 9 alone: compare() reads
    // nothing else, so "1.²" must not pass as a version that compares as 1.
    static bool isVersion(QStringView text);
};

} // namespace kestrin
