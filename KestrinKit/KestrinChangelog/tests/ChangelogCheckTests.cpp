/*
 * Parses short changelogs and compares the whole list of messages, so an extra message or another
 * order fails just as a missing one does. One test looks at single changelogs, the other at a
 * default file beside its translation. The messages are Russian for an English changelog too.
 */
#include "KestrinKit/KestrinChangelog/ChangelogCheck.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// `english` decides which section titles are allowed and which title items without a section get.
QStringList problems(const char16_t* text, bool english = false)
{
    return ChangelogCheck::problems(Changelog::parse(QStringView(text), english));
}

TEST(ChangelogCheck, ReportsEachKindOfProblem)
{
    const QString allowed = QStringLiteral("Добавлено, Изменено, Исправлено, Удалено");
    // In 1.3, 1.4, 1.2 only the first pair of neighbours is out of order, which gives one message.
    // A version written twice gives two, as equal versions do not descend either.
    const std::pair<const char16_t*, QStringList> cases[] = {
        {u"## [1.1] - 2025-01-02\n### Добавлено\n- a\n## [1.0] - 2025-01-01\n### Удалено\n- b\n", {}},
        {u"## Не выпущено\n### Добавлено\n- a\n", {QStringLiteral("нет ни одной выпущенной версии")}},
        {u"## [1.3] - 2025-01-03\n### Исправлено\n- a\n## [1.4] - 2025-01-04\n### Исправлено\n- a\n"
         u"## [1.2] - 2025-01-02\n### Исправлено\n- a\n",
         {QStringLiteral("версии не по убыванию: 1.3 стоит выше 1.4")}},
        {u"## [1.2] - 2025-01-03\n### Исправлено\n- a\n## [1.2] - 2025-01-02\n### Исправлено\n- a\n",
         {QStringLiteral("версии не по убыванию: 1.2 стоит выше 1.2"), QStringLiteral("одна и та же версия записана дважды")}},
        {u"## 1.0\n## [0.9] - 2025-01-01\n- a\n",
         {QStringLiteral("у версии 1.0 нет даты (ГГГГ-ММ-ДД)"), QStringLiteral("у версии 1.0 нет ни одного пункта"),
          QStringLiteral("у версии 0.9 раздел «Изменения» — допустимы: ") + allowed}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(problems(text), expected) << QString::fromUtf16(text).toStdString();

    EXPECT_EQ(problems(u"## [1.0] - 2025-01-01\n### Fixes\n- a\n", true),
              QStringList{QStringLiteral("у версии 1.0 раздел «Fixes» — допустимы: Added, Changed, Fixed, Removed")});
    // An item without a section lands under "Changes", which is not among the allowed titles.
    EXPECT_EQ(problems(u"## [1.0] - 2025-01-01\n- a\n", true),
              QStringList{QStringLiteral("у версии 1.0 раздел «Changes» — допустимы: Added, Changed, Fixed, Removed")});
}

TEST(ChangelogCheck, ComparesTheTranslationWithTheDefaultFile)
{
    // Both files have a 1.4, but with different dates, so it is reported once as missing and once
    // as extra. The undated 1.3 matches, and the unreleased items are reported by number, 3
    // against 2.
    const Changelog original = Changelog::parse(
        u"## Не выпущено\n### Добавлено\n- a\n- b\n- c\n## [1.4] - 2025-03-02\n### Добавлено\n- x\n## 1.3\n- y\n", false);
    const Changelog english = Changelog::parse(
        u"## Unreleased\n### Added\n- a\n- b\n## [1.4] - 2025-03-03\n### Added\n- x\n## 1.3\n- y\n", true);
    EXPECT_EQ(ChangelogCheck::translationProblems(original, english),
              (QStringList{QStringLiteral("в английском журнале нет версии 1.4 (2025-03-02)"),
                           QStringLiteral("в английском журнале лишняя версия 1.4 (2025-03-03)"),
                           QStringLiteral("в «Не выпущено» пунктов: 3, в английском «Unreleased»: 2 — перевод отстал")}));
    EXPECT_TRUE(ChangelogCheck::translationProblems(original, original).isEmpty());
}

} // namespace
} // namespace kestrin
