/*
 * Converts the general settings to and from a JSON object and hashes them. Reading starts from a
 * default-constructed value and passes each field's default along as the fallback, while writing
 * stores every field under the same key that reading looks up. Hidden menu entries travel as an
 * array of raw texts, so they take a helper of their own.
 */
#include "Tarnwick/Core/Settings/GeneralSettings.h"

#include "Tarnwick/Core/JsonReader.h"

#include <QJsonArray>

namespace tarnwick {

namespace {

// A member that is not a text spoils the whole array; texts naming no entry are dropped.
std::optional<MenuItemSet> readMenuItems(const JsonReader& json, QStringView key)
{
    const auto array = json.optionalArray(key);
    if (!array)
        return std::nullopt;
    MenuItemSet items;
    for (const QJsonValue& member : *array) {
        if (!member.isString())
            return std::nullopt;
        if (const auto item = fromRawValue<MenuItem>(member.toString()))
            items.insert(*item);
    }
    // An empty array gives an empty set, not nothing, so fromJson keeps a stored choice to hide no
    // entries instead of bringing the defaults back.
    return items;
}

} // namespace

MenuItemSet GeneralSettings::defaultHiddenMenuItems()
{
    // Initialises hiddenMenuItems in every default-constructed GeneralSettings, and so is also
    // what fromJson keeps when readMenuItems returns nothing.
    return {
        MenuItem::capturePreviousArea, MenuItem::captureFullscreen, MenuItem::captureTimed,
        MenuItem::recordWindow,        MenuItem::recordFullscreen,  MenuItem::recognizeTextFromFile,
        MenuItem::captureAndPin,       MenuItem::pinLast,           MenuItem::openFile,
        MenuItem::desktopIcons,        MenuItem::restoreThumbnail,  MenuItem::saveAllThumbnails,
        MenuItem::closeAllThumbnails,  MenuItem::toggleThumbnails,
    };
}

std::optional<GeneralSettings> GeneralSettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    GeneralSettings s;
    s.showMenuBarIcon = json.value(u"showMenuBarIcon", s.showMenuBarIcon);
    s.hiddenMenuItems = readMenuItems(json, u"hiddenMenuItems").value_or(s.hiddenMenuItems);
    s.onboardingStep = json.value(u"onboardingStep", s.onboardingStep);
    s.onboardingFinished = json.value(u"onboardingFinished", s.onboardingFinished);
    s.sendErrorReports = json.value(u"sendErrorReports", s.sendErrorReports);
    s.errorReportsAsked = json.value(u"errorReportsAsked", s.errorReportsAsked);
    return s;
}

QJsonObject GeneralSettings::toJson() const
{
    // Menu order keeps the stored array stable from one write to the next.
    QJsonArray hidden;
    for (const MenuItem item : allCases<MenuItem>()) {
        if (hiddenMenuItems.contains(item))
            hidden.append(rawValue(item));
    }
    QJsonObject json;
    json.insert(u"showMenuBarIcon", showMenuBarIcon);
    json.insert(u"hiddenMenuItems", hidden);
    json.insert(u"onboardingStep", onboardingStep);
    json.insert(u"onboardingFinished", onboardingFinished);
    json.insert(u"sendErrorReports", sendErrorReports);
    json.insert(u"errorReportsAsked", errorReportsAsked);
    return json;
}

size_t qHash(const GeneralSettings& s, size_t seed)
{
    // These are the same six fields the defaulted operator== compares, so equal settings hash
    // alike. A field added to the struct joins the comparison by itself, but has to be added by
    // hand here and in fromJson and toJson.
    return qHashMulti(seed, s.showMenuBarIcon, s.hiddenMenuItems, s.onboardingStep, s.onboardingFinished,
                      s.sendErrorReports, s.errorReportsAsked);
}

} // namespace tarnwick
