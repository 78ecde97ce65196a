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

TEST(ScriptFollowing, ALineOfFewLettersOrOfLookAlikesOnlyFollowsThePage)
{
    struct Case {
        QStringList page;
        QList<Script> expected;
    };
    const Case cases[] = {
        // A button alone on its line, read in the other script, and one of digits.
        {{QStringLiteral("The update was installed."), QStringLiteral("ок"), QStringLiteral("12")},
         {Script::latin, Script::latin, Script::latin}},
        // A whole line of look-alikes on an English page; a real Russian line keeps its script.
        {{QStringLiteral("ls - list directory contents"), QStringLiteral("--соТог[=МНЕМ]"),
          QStringLiteral("Mandatory arguments to long options are mandatory for short options too."),
          QStringLiteral("Сохранить файл")},
         {Script::latin, Script::latin, Script::latin, Script::cyrillic}},
        // A listing's permissions, a date and a name read in look-alikes (и for u, д for g), split
        // off their rows.
        {{QStringLiteral("drwxr-xr-x 2 root root"), QStringLiteral("-ги-г--г--"), QStringLiteral("1 root root"),
          QStringLiteral("12288 Мау 20 2026 дсопу")},
         {Script::latin, Script::latin, Script::latin, Script::latin}},
        // On a Russian page a Latin line keeps its own script.
        {{QStringLiteral("Сохранить изменения"), QStringLiteral("Settings"), QStringLiteral("ОК")},
         {Script::cyrillic, Script::latin, Script::cyrillic}},
        // No script rules the page: each line its own, and none for one of too few letters.
        {{QStringLiteral("Cop"), QStringLiteral("сор"), QStringLiteral("ок")}, {Script::latin, Script::cyrillic, Script::none}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFollowing::lineScripts(c.page), c.expected) << qPrintable(c.page.join(u'|'));
}

TEST(ScriptFollowing, LatinLinesReadAgainTheirCyrillicAndUnsureWords)
{
    struct Case {
        const char* word;
        float confidence;
        Script line;
        bool expected;
    };
    const Case cases[] = {
        {"-с", 92, Script::latin, true},      {"1$", 70, Script::latin, true},
        {"list", 96, Script::latin, false},   {"ОК", 96, Script::cyrillic, false},
        {"Settings", 50, Script::cyrillic, false}, {"программа", 93, Script::none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptFollowing::wantsSecondReading({QString::fromUtf8(c.word), c.confidence}, c.line), c.expected)
            << c.word;
    }
}

TEST(ScriptFollowing, TheSecondReadingStandsUnlessTheFirstIsARealWordOrTheSecondIsWorse)
{
    struct Case {
        const char* first;
        float firstConfidence;
        const char* second;
        float secondConfidence;
        const char* expected;
    };
    // Read in Latin lines (the confidences are of the kind the engines give).
    const Case cases[] = {
        // Misreadings in Cyrillic: the second reading, or the first respelt where they differ
        // only in case (the first read the case within its line) or the second is worse.
        {"МАМЕ", 95, "NAME", 96, "NAME"},
        {"раде", 93, "page", 96, "page"},
        {"уепу", 80, "venv", 60, "venv"},
        {"-с", 88, "-C", 7, "-c"},
        {"ок", 97, "ok", 62, "ok"},
        {"е.", 80, "ew", 46, "e."},
        {"-с", 79, "-¢", 46, "-c"},
        {"-с", 88, "", 0, "-c"},
        {"[МЕМВЕВ...]", 88, "(MEMBER...]", 76, "(MEMBER...]"},
        {"-ги-г--г--", 62, "-TW-r--r--", 0, "-ru-r--r--"},
        // A second reading that lost characters the first saw (a mode's dashes, alone out of
        // its line) does not stand: the first stays, respelt where it can be.
        {"-rы-r--r--", 100, "rere", 80, "-rы-r--r--"},
        {"-rы-----", 100, "pyeena", 91, "-rы-----"},
        {"-ги-г--г--", 62, "rur", 90, "-ru-r--r--"},
        {"а.оut", 70, "aout", 96, "a.out"},
        // A Russian word of the dictionary stays, and so does one with letters the Latin
        // script has no look-alike for, unless the second is about as confident.
        {"программа", 93, "nporpamma", 79, "программа"},
        {"Отчёт", 90, "OT4eT", 70, "Отчёт"},
        {"Отчёт", 90, "Otyet", 85, "Otyet"},
        // A word of the dictionary that is also read as an English word gives way.
        {"по", 93, "no", 95, "no"},
        // Latin words give way to a more confident second reading only.
        {"1$", 76, "ls", 87, "ls"},
        {"admingexample.com", 74, "admin@example.com", 36, "admingexample.com"},
        {"-l", 31, "U", 0, "-l"},
    };
    const ScriptFollowing::Dictionary isWord = [](Script script, const QString& word) {
        static const QSet<QString> russian{QStringLiteral("программа"), QStringLiteral("по"), QStringLiteral("маме"),
};
        static const QSet<QString> english{QStringLiteral("name"), QStringLiteral("page"), QStringLiteral("no"),
                                           QStringLiteral("ok")};
        return (script == Script::cyrillic ? russian : english).contains(word.toLower());
    };
    for (const Case& c : cases) {
        const QString settled = ScriptFollowing::settle({QString::fromUtf8(c.first), c.firstConfidence},
                                                        {QString::fromUtf8(c.second), c.secondConfidence},
                                                        Script::latin, isWord);
        EXPECT_EQ(settled.toStdString(), c.expected) << c.first << " / " << c.second;
    }
}

TEST(ScriptFollowing, ALineKeepsItsScriptOnAnyPageUnlessItCouldBeWrittenInTheOther)
{
    struct Case {
        const char* line;
        Script expected;
    };
    const Case cases[] = {
        {"list directory contents", Script::latin}, {"Сохранить файл", Script::cyrillic},
        {"--соТог[=МНЕМ]", Script::none},           {"TAXI", Script::latin},  // no Cyrillic I
        {"COPY", Script::none},
        {"OK", Script::none},                       {"12:45", Script::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFollowing::fixedScript(QString::fromUtf8(c.line)), c.expected) << c.line;
}
