#include "Tarnwick/Platform/Text/LanguageEngines.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <tesseract/baseapi.h>

namespace tarnwick {

using ScriptFollowing::Script;

LanguageEngines::LanguageEngines(QString folder) : m_folder(std::move(folder)) { }

LanguageEngines::~LanguageEngines() = default;

Script LanguageEngines::scriptOf(const QString& code)
{
    const QLocale::Language language = QLocale::codeToLanguage(code, QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage)
        return Script::none;
    switch (QLocale(language).script()) {
    case QLocale::LatinScript:
        return Script::latin;
    case QLocale::CyrillicScript:
        return Script::cyrillic;
    default:
        return Script::none;
    }
}

bool LanguageEngines::mixScripts(const QString& languages)
{
    bool latin = false;
    bool cyrillic = false;
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        latin = latin || scriptOf(code) == Script::latin;
        cyrillic = cyrillic || scriptOf(code) == Script::cyrillic;
    }
    return latin && cyrillic;
}

void LanguageEngines::prepare(const QString& languages)
{
    const std::lock_guard lock(m_lock);
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) != Script::none)
            engine(code);
    }
}

bool LanguageEngines::know(const QString& languages, Script script, const QString& word)
{
    const QByteArray utf8 = word.toUtf8();
    const std::lock_guard lock(m_lock);
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) != script)
            continue;
        tesseract::TessBaseAPI* engine = this->engine(code);
        if (engine && engine->IsValidWord(utf8.constData()))
            return true;
    }
    return false;
}

std::optional<ScriptFollowing::Reading> LanguageEngines::read(const QString& languages, Script script,
                                                              const QImage& word)
{
    const std::lock_guard lock(m_lock);
    for (const QString& code : languages.split(QLatin1Char('+'))) {
        if (scriptOf(code) != script)
            continue;
        tesseract::TessBaseAPI* engine = this->engine(code);
        if (!engine)
            continue;
        // One line: a word's picture has no layout to find, and punctuation stays with it.
        engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        engine->SetImage(word.constBits(), word.width(), word.height(), 1, int(word.bytesPerLine()));
        if (engine->Recognize(nullptr) != 0) {
            engine->Clear();
            return std::nullopt;
        }
        const std::unique_ptr<char[]> text(engine->GetUTF8Text());
        // One word: a gap the engine finds within it (after a dot, in monospaced print) is none.
        ScriptFollowing::Reading reading{QString::fromUtf8(text.get()).remove(QRegularExpression(QStringLiteral("\\s"))),
                                         float(engine->MeanTextConf())};
        engine->Clear();
        return reading;
    }
    return std::nullopt;
}

tesseract::TessBaseAPI* LanguageEngines::engine(const QString& code)
{
    auto it = m_engines.find(code);
    if (it == m_engines.end()) {
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray path = QFile::encodeName(m_folder + QLatin1Char('/'));
        if (engine->Init(path.constData(), code.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0)
            engine.reset();
        else
            engine->SetVariable("tessedit_do_invert", "0");
        it = m_engines.emplace(code, std::move(engine)).first;
    }
    return it->second.get();
}

} // namespace tarnwick
