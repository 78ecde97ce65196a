#include "Tarnwick/Platform/Text/ScriptFollowing.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tarnwick;
using ScriptFollowing::Script;

namespace {

// A dictionary of a few words per script, in lower case; looked up in lower case.
ScriptFollowing::Dictionary dictionary()
{
    return [](Script script, const QString& word) {
        static const QSet<QString> russian{QStringLiteral("сор"), QStringLiteral("ок"), QStringLiteral("сахар"),
                                           QStringLiteral("а"), QStringLiteral("мама"),
                                           QStringLiteral("пенал"), QStringLiteral("горох")};
        static const QSet<QString> english{QStringLiteral("a"), QStringLiteral("ok"), QStringLiteral("taxi"),
                                           QStringLiteral("cop"), QStringLiteral("or"), QStringLiteral("an")};
        return (script == Script::cyrillic ? russian : english).contains(word.toLower());
    };
}

} // namespace

TEST(ScriptFollowing, WordsFollowTheScriptOfTheirLineWhereTheDictionaryAgrees)
{
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        // Latin look-alikes in Russian lines, whole words and single letters.
        {"Cop, мох, ром, рука", "Сор, мох, ром, рука"},
        {"OK Отмена Сохранить", "ОК Отмена Сохранить"},
        {"Купил Caxap и перец", "Купил Сахар и перец"},
        {"Купил Cахар и перец", "Купил Сахар и перец"},
        {"Mama мыла раму", "Мама мыла раму"},
        {"Папа нашёл nенал", "Папа нашёл пенал"},
        {"Гора, rорох, пар", "Гора, горох, пар"},
        // Cyrillic look-alikes in English lines.
        {"А TAXI ECHO", "A TAXI ECHO"},
        {"ОК Cancel Apply", "OK Cancel Apply"},
        {"(ТАХI) was late", "(TAXI) was late"},
        {"You may copy ог move", "You may copy or move"},
        {"It took ап hour", "It took an hour"},
        // The dictionary does not know the word in the line's script: kept.
        {"Эх, рано, ухо, coxa", "Эх, рано, ухо, coxa"},
        {"Mop у окна стоит", "Mop у окна стоит"},
        {"Exan Грека через реку", "Exan Грека через реку"},
        // A letter without a look-alike (l is no л): kept.
        {"Exal Грека через реку", "Exal Грека через реку"},
        // No script rules the line: kept, whatever the dictionary says.
        {"Cop сор", "Cop сор"},
        {"Recording started, запись началась", "Recording started, запись началась"},
        // Nothing to mend.
        {"Сахар и кофе", "Сахар и кофе"},
        {"", ""},
        {"  spaced   out  ", "  spaced   out  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptFollowing::mend(QString::fromUtf8(c.line), dictionary()).toStdString(), c.expected)
            << c.line;
    }
}

TEST(ScriptFollowing, TheDominantScriptNeedsThreeLettersAndTwiceTheOther)
{
    struct Case {
        const char* line;
        Script expected;
    };
    const Case cases[] = {
        {"Сахар и кофе", Script::cyrillic},  {"copy paste", Script::latin}, {"Ox", Script::none},
        {"Сор Cop", Script::none},           {"Сахар Cop", Script::none},   {"Сахарок Cop", Script::cyrillic},
        {"12:45 — 3.14", Script::none},      {"", Script::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFollowing::dominantScript(QString::fromUtf8(c.line)), c.expected) << c.line;
}
