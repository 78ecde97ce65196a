#include "Tarnwick/Platform/Text/FileModes.h"

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(FileModes, AModeReadWithLettersMistakenGetsEachPlacesLetter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"-гuхг-хг-х", "-rwxr-xr-x"},   {"-гu-r--r--", "-rw-r--r--"},   {"drшxr-xr-x", "drwxr-xr-x"},
        {"-tw-r--r--", "-rw-r--r--"},   {"druxr-xr-x", "drwxr-xr-x"},   {"lruxruxrux", "lrwxrwxrwx"},
        {"-ru-------", "-rw-------"},   {"drwxfwxr-X", "drwxrwxr-x"},   {"-rwsr-xr-x", "-rwsr-xr-x"},
        {"drwxrwxrwt", "drwxrwxrwt"},   {"-ru-r--r--.", "-rw-r--r--."}, {"crw-rw----+", "crw-rw----+"},
        {"-rы-r--r--", "-rw-r--r--"},   {"-гыхг-хг-х", "-rwxr-xr-x"},   {"dryxr-xr-x", "drwxr-xr-x"},
        {"-ry-r--r--", "-rw-r--r--"},   {"-rихr-хr-х", "-rwxr-xr-x"},
    };
    for (const auto& [read, mode] : cases)
        EXPECT_EQ(FileModes::mended(QString::fromUtf8(read)).toStdString(), mode) << read;
}

TEST(FileModes, WordsThatAreNoModeStayAsRead)
{
    const char* const words[] = {
        "drwxr-xr-",     // too short
        "drwxr-xr-xx",   // too long, and no mark at its end
        "xrwxr-xr-x",    // no file type first
        "-rw-r-qr--",    // a letter no place shows
        "dtuXtuXtuX",    // more mistaken than right
        "--no-colour",   // an option
        "dust-trust",
    };
    for (const char* word : words)
        EXPECT_EQ(FileModes::mended(QString::fromLatin1(word)).toStdString(), word);
}

TEST(FileModes, TheWordsOfLinesAreMendedWithTheirCharacters)
{
    EngineLines::Word mode{QStringLiteral("-tw-r--r--"), QRect(0, 0, 80, 12), 40};
    for (int i = 0; i < 10; ++i)
        mode.symbols.push_back({QString(mode.text[i]), QRect(8 * i, 0, 8, 12)});
    std::vector<std::vector<EngineLines::Word>> lines{{mode, {QStringLiteral("README.md"), QRect(100, 0, 72, 12), 40}}};
    FileModes::mend(lines);
    EXPECT_EQ(lines[0][0].text.toStdString(), "-rw-r--r--");
    EXPECT_EQ(lines[0][0].symbols[1].text.toStdString(), "r");
    EXPECT_EQ(lines[0][0].confidence, 100);
    EXPECT_EQ(lines[0][1].text.toStdString(), "README.md");
    EXPECT_EQ(lines[0][1].confidence, 40);
}
