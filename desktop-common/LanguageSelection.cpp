/*
 * Maps between Windows locale identifiers, Qt locales and the names of language files, and reads
 * and writes the language selection in LangSet.ini. LcidForLocale turns a Qt locale into an
 * identifier through the territory table and then the language defaults. LangNameForLcid turns an
 * identifier into a file name through kLangRows, so GetSysLangName chains SystemDefaultLcid
 * through both. ReadLangSel checks LangSetExists before reading and falls back to GetSysLangName
 * on an empty value. The only shared state is the test override of the system identifier, kept in
 * one function-local static.
 */
#include "LanguageSelection.h"

#include <QDir>

#include "LanguageText.h"
#include "PathNames.h"
#include "Profile.h"
#include "ProgramFolder.h"

#include <QFileInfo>

namespace qor {

namespace {

// One row of the name table: an identifier compared as a whole, sort bits included, and the
// Latin-1 name LangNameForLcid returns for it.
struct LangRow {
    std::uint32_t lcid;
    const char* name;
};

// Windows locale identifiers and the names their language files go by.
constexpr LangRow kLangRows[] = {
    { 0x0401, "Arabic(Saudi Arabia)" },
    { 0x0801, "Arabic(Iraq)" },
    { 0x0C01, "Arabic(Egypt)" },
    { 0x1001, "Arabic(Libya)" },
    { 0x1401, "Arabic(Algeria)" },
    { 0x1801, "Arabic(Morocco)" },
    { 0x1C01, "Arabic(Tunisia)" },
    { 0x2001, "Arabic(Oman)" },
    { 0x2401, "Arabic(Yemen)" },
    { 0x2801, "Arabic(Syria)" },
    { 0x2C01, "Arabic(Jordan)" },
    { 0x3001, "Arabic(Lebanon)" },
    { 0x3401, "Arabic(Kuwait)" },
    { 0x3801, "Arabic(U.A.E.)" },
    { 0x3C01, "Arabic(Bahrain)" },
    { 0x4001, "Arabic(Qatar)" },
    { 0x0402, "Bulgarian" },
    { 0x0403, "Catalan" },
    { 0x0404, "Chinese(Taiwan Region)" },
    { 0x0804, "Chinese" },
    { 0x0C04, "Chinese(Hong Kong SAR, PRC)" },
    { 0x1004, "Chinese(Singapore)" },
    { 0x0405, "Czech" },
    { 0x0406, "Danish" },
    { 0x0407, "German(Standard)" },
    { 0x0807, "German(Swiss)" },
    { 0x0C07, "German(Austrian)" },
    { 0x1007, "German(Luxembourg)" },
    { 0x1407, "German(Liechtenstein)" },
    { 0x0408, "Greek" },
    { 0x0809, "English(United Kingdom)" },
    { 0x0C09, "English(Australian)" },
    { 0x1009, "English(Canadian)" },
    { 0x1409, "English(New Zealand)" },
    { 0x1809, "English(Ireland)" },
    { 0x1C09, "English(South Africa)" },
    { 0x2009, "English(Jamaica)" },
    { 0x2409, "English(Caribbean)" },
    { 0x2809, "English(Belize)" },
    { 0x2C09, "English(Trinidad)" },
    { 0x040A, "Spanish(Traditional Sort)" },
    { 0x080A, "Spanish(Mexican)" },
    { 0x0C0A, "Spanish(Modern Sort)" },
    { 0x100A, "Spanish(Guatemala)" },
    { 0x140A, "Spanish(Costa Rica)" },
    { 0x180A, "Spanish(Panama)" },
    { 0x1C0A, "Spanish(Dominican Republic)" },
    { 0x200A, "Spanish(Venezuela)" },
    { 0x240A, "Spanish(Colombia)" },
    { 0x280A, "Spanish(Peru)" },
    { 0x2C0A, "Spanish(Argentina)" },
    { 0x300A, "Spanish(Ecuador)" },
    { 0x340A, "Spanish(Chile)" },
    { 0x380A, "Spanish(Uruguay)" },
    { 0x3C0A, "Spanish(Paraguay)" },
    { 0x400A, "Spanish(Bolivia)" },
    { 0x440A, "Spanish(El Salvador)" },
    { 0x480A, "Spanish(Honduras)" },
    { 0x4C0A, "Spanish(Nicaragua)" },
    { 0x500A, "Spanish(Puerto Rico)" },
    { 0x040B, "Finnish" },
    { 0x040C, "French(Standard)" },
    { 0x080C, "French(Belgian)" },
    { 0x0C0C, "French(Canadian)" },
    { 0x100C, "French(Swiss)" },
    { 0x140C, "French(Luxembourg)" },
    { 0x040D, "Hebrew" },
    { 0x040E, "Hungarian" },
    { 0x040F, "Icelandic" },
    { 0x0410, "Italian(Standard)" },
    { 0x0810, "Italian(Swiss)" },
    { 0x0411, "Japanese" },
    { 0x0412, "Korean" },
    { 0x0812, "Korean(Johab)" },
    { 0x0413, "Dutch(Standard)" },
    { 0x0813, "Dutch(Belgian)" },
    { 0x0414, "Norwegian(Bokmal)" },
    { 0x0814, "Norwegian(Nynorsk)" },
    { 0x0415, "Polish" },
    { 0x0416, "Portuguese(Brazilian)" },
    { 0x0816, "Portuguese(Standard)" },
    { 0x0418, "Romanian" },
    { 0x0419, "Russian" },
    { 0x041A, "Croatian" },
    { 0x081A, "Serbian(Latin)" },
    { 0x0C1A, "Serbian(Cyrillic)" },
    { 0x041B, "Slovak" },
    { 0x041C, "Albanian" },
    { 0x041D, "Swedish" },
    { 0x081D, "Swedish(Finland)" },
    { 0x041E, "Thai" },
    { 0x041F, "Turkish" },
    { 0x0421, "Indonesian" },
    { 0x0422, "Ukrainian" },
    { 0x0423, "Belarusian" },
    { 0x0424, "Slovenian" },
    { 0x0425, "Estonian" },
    { 0x0426, "Latvian" },
    { 0x0427, "Lithuanian" },
    { 0x0429, "Farsi" },
    { 0x042A, "Vietnamese" },
    { 0x042D, "Basque" },
    { 0x0436, "Afrikaans" },
    { 0x0438, "Faeroese" },
};
// Keeps the table at the 104 rows the header promises; adding or removing a row breaks the build
// until this count changes too.
static_assert(std::size(kLangRows) == 104);

// Fallback identifier per Qt language, used by LcidForLocale only after the territory table has no
// row for the locale. Spanish falls back to 0x0C0A, the Modern Sort row of kLangRows. English
// falls back to 0x0409, which has no row there, so its name comes from LangNameForLcid's "English"
// fallback.
struct LanguageDefault {
    QLocale::Language language;
    std::uint32_t lcid;
};

// The identifier a language gets when its territory has none of its own.
constexpr LanguageDefault kLanguageDefaults[] = {
    { QLocale::Arabic, 0x0401 },
    { QLocale::Bulgarian, 0x0402 },
    { QLocale::Catalan, 0x0403 },
    { QLocale::Chinese, 0x0804 },
    { QLocale::Czech, 0x0405 },
    { QLocale::Danish, 0x0406 },
    { QLocale::German, 0x0407 },
    { QLocale::Greek, 0x0408 },
    { QLocale::English, 0x0409 },
    { QLocale::Spanish, 0x0C0A },
    { QLocale::Finnish, 0x040B },
    { QLocale::French, 0x040C },
    { QLocale::Hebrew, 0x040D },
    { QLocale::Hungarian, 0x040E },
    { QLocale::Icelandic, 0x040F },
    { QLocale::Italian, 0x0410 },
    { QLocale::Japanese, 0x0411 },
    { QLocale::Korean, 0x0412 },
    { QLocale::Dutch, 0x0413 },
    { QLocale::NorwegianBokmal, 0x0414 },
    { QLocale::NorwegianNynorsk, 0x0814 },
    { QLocale::Polish, 0x0415 },
    { QLocale::Portuguese, 0x0416 },
    { QLocale::Romanian, 0x0418 },
    { QLocale::Russian, 0x0419 },
    { QLocale::Croatian, 0x041A },
    { QLocale::Serbian, 0x0C1A },
    { QLocale::Slovak, 0x041B },
    { QLocale::Albanian, 0x041C },
    { QLocale::Swedish, 0x041D },
    { QLocale::Thai, 0x041E },
    { QLocale::Turkish, 0x041F },
    { QLocale::Indonesian, 0x0421 },
    { QLocale::Ukrainian, 0x0422 },
    { QLocale::Belarusian, 0x0423 },
    { QLocale::Slovenian, 0x0424 },
    { QLocale::Estonian, 0x0425 },
    { QLocale::Latvian, 0x0426 },
    { QLocale::Lithuanian, 0x0427 },
    { QLocale::Persian, 0x0429 },
    { QLocale::Vietnamese, 0x042A },
    { QLocale::Basque, 0x042D },
    { QLocale::Afrikaans, 0x0436 },
    { QLocale::Faroese, 0x0438 },
};

// A language and territory pair with an identifier of its own. This table is searched before
// kLanguageDefaults, so an entry here wins: de_AT gives 0x0C07 instead of 0x0407.
struct TerritoryLcid {
    QLocale::Language language;
    QLocale::Territory territory;
    std::uint32_t lcid;
};

// Territories whose identifier differs from their language's default.
constexpr TerritoryLcid kTerritoryLcids[] = {
    { QLocale::Arabic, QLocale::Iraq, 0x0801 },
    { QLocale::Arabic, QLocale::Egypt, 0x0C01 },
    { QLocale::Arabic, QLocale::Libya, 0x1001 },
    { QLocale::Arabic, QLocale::Algeria, 0x1401 },
    { QLocale::Arabic, QLocale::Morocco, 0x1801 },
    { QLocale::Arabic, QLocale::Tunisia, 0x1C01 },
    { QLocale::Arabic, QLocale::Oman, 0x2001 },
    { QLocale::Arabic, QLocale::Yemen, 0x2401 },
    { QLocale::Arabic, QLocale::Syria, 0x2801 },
    { QLocale::Arabic, QLocale::Jordan, 0x2C01 },
    { QLocale::Arabic, QLocale::Lebanon, 0x3001 },
    { QLocale::Arabic, QLocale::Kuwait, 0x3401 },
    { QLocale::Arabic, QLocale::UnitedArabEmirates, 0x3801 },
    { QLocale::Arabic, QLocale::Bahrain, 0x3C01 },
    { QLocale::Arabic, QLocale::Qatar, 0x4001 },
    { QLocale::Chinese, QLocale::Taiwan, 0x0404 },
    { QLocale::Chinese, QLocale::HongKong, 0x0C04 },
    { QLocale::Chinese, QLocale::Macau, 0x1404 },
    { QLocale::Chinese, QLocale::Singapore, 0x1004 },
    { QLocale::German, QLocale::Switzerland, 0x0807 },
    { QLocale::German, QLocale::Austria, 0x0C07 },
    { QLocale::German, QLocale::Luxembourg, 0x1007 },
    { QLocale::German, QLocale::Liechtenstein, 0x1407 },
    { QLocale::English, QLocale::UnitedKingdom, 0x0809 },
    { QLocale::English, QLocale::Australia, 0x0C09 },
    { QLocale::English, QLocale::Canada, 0x1009 },
    { QLocale::English, QLocale::NewZealand, 0x1409 },
    { QLocale::English, QLocale::Ireland, 0x1809 },
    { QLocale::English, QLocale::SouthAfrica, 0x1C09 },
    { QLocale::English, QLocale::Jamaica, 0x2009 },
    { QLocale::English, QLocale::Belize, 0x2809 },
    { QLocale::English, QLocale::TrinidadAndTobago, 0x2C09 },
    { QLocale::Spanish, QLocale::Mexico, 0x080A },
    { QLocale::Spanish, QLocale::Guatemala, 0x100A },
    { QLocale::Spanish, QLocale::CostaRica, 0x140A },
    { QLocale::Spanish, QLocale::Panama, 0x180A },
    { QLocale::Spanish, QLocale::DominicanRepublic, 0x1C0A },
    { QLocale::Spanish, QLocale::Venezuela, 0x200A },
    { QLocale::Spanish, QLocale::Colombia, 0x240A },
    { QLocale::Spanish, QLocale::Peru, 0x280A },
    { QLocale::Spanish, QLocale::Argentina, 0x2C0A },
    { QLocale::Spanish, QLocale::Ecuador, 0x300A },
    { QLocale::Spanish, QLocale::Chile, 0x340A },
    { QLocale::Spanish, QLocale::Uruguay, 0x380A },
    { QLocale::Spanish, QLocale::Paraguay, 0x3C0A },
    { QLocale::Spanish, QLocale::Bolivia, 0x400A },
    { QLocale::Spanish, QLocale::ElSalvador, 0x440A },
    { QLocale::Spanish, QLocale::Honduras, 0x480A },
    { QLocale::Spanish, QLocale::Nicaragua, 0x4C0A },
    { QLocale::Spanish, QLocale::PuertoRico, 0x500A },
    { QLocale::French, QLocale::Belgium, 0x080C },
    { QLocale::French, QLocale::Canada, 0x0C0C },
    { QLocale::French, QLocale::Switzerland, 0x100C },
    { QLocale::French, QLocale::Luxembourg, 0x140C },
    { QLocale::Italian, QLocale::Switzerland, 0x0810 },
    { QLocale::Dutch, QLocale::Belgium, 0x0813 },
    { QLocale::Portuguese, QLocale::Portugal, 0x0816 },
    { QLocale::Swedish, QLocale::Finland, 0x081D },
};

// The injected system identifier, one for the whole process. Empty means SystemDefaultLcid asks
// the system locale, and setting it back to nullopt returns to that.
std::optional<std::uint32_t>& lcidOverride()
{
    static std::optional<std::uint32_t> value;
    return value;
}

// Computed afresh on each call rather than cached, so every reader and writer uses the path
// programPath gives at that moment.
QString langSetPath()
{
    return programPath(QString::fromLatin1(paths::LangSet));
}

} // namespace

// Linear search for an exact match of all 32 bits; any identifier without a row, 0 included, gives
// "English". Example: 0x0C04 gives "Chinese(Hong Kong SAR, PRC)", while 0x20804, Chinese with
// other sort bits, matches no row and gives "English".
QString LangNameForLcid(std::uint32_t lcid)
{
    for (const LangRow& row : kLangRows) {
        if (row.lcid == lcid)
            return QString::fromLatin1(row.name);
    }
    return QStringLiteral("English");
}

std::uint32_t LcidForLocale(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    // The C locale has no language of its own and is given English's default 0x0409.
    if (language == QLocale::C)
        return 0x0409;
    // Serbian is split by script instead of territory: Latin script gives 0x081A, any other script
    // 0x0C1A, whatever the territory.
    if (language == QLocale::Serbian)
        return locale.script() == QLocale::LatinScript ? 0x081A : 0x0C1A;
    // Territory rows come first: es_MX finds 0x080A here, while es_ES has no row and falls through
    // to the Spanish default 0x0C0A below.
    for (const TerritoryLcid& t : kTerritoryLcids) {
        if (t.language == language && t.territory == locale.territory())
            return t.lcid;
    }
    for (const LanguageDefault& d : kLanguageDefaults) {
        if (d.language == language)
            return d.lcid;
    }
    // A language in neither table, such as Swahili, gives 0, which LangNameForLcid turns into
    // "English".
    return 0;
}

std::uint32_t SystemDefaultLcid()
{
    // A test's override takes precedence over the system locale, even an override of 0.
    if (lcidOverride())
        return *lcidOverride();
    return LcidForLocale(QLocale::system());
}

void setSystemDefaultLcidForTesting(std::optional<std::uint32_t> lcid)
{
    lcidOverride() = lcid;
}

QString GetSysLangName()
{
    return LangNameForLcid(SystemDefaultLcid());
}

bool LangSetExists()
{
    // Only an ordinary file counts; a hidden one is taken as absent.
    const QFileInfo info(langSetPath());
    return info.exists() && info.isFile() && !info.isHidden();
}

std::optional<QString> ReadLangSel(const QString& missingDefault, int bufferSize)
{
    // Without the file there is no selection at all, and the caller learns this from nullopt
    // rather than from a default stem.
    if (!LangSetExists())
        return std::nullopt;
    const QString stem = GetPrivateProfileString(
        QStringLiteral("Language"), QStringLiteral("Sel"), missingDefault, bufferSize, langSetPath());
    // An empty stem is replaced by the system's language name, whether it was stored empty or came
    // from an empty missingDefault. A missing key with missingDefault "1" gives "1" unchanged.
    if (stem.isEmpty())
        return GetSysLangName();
    return stem;
}

bool SaveLangSel(const QString& stem)
{
    // The stem is written unchecked; IsPlainFileStem is the check for a stem that will be used as
    // a file name.
    return WritePrivateProfileString(QStringLiteral("Language"), QStringLiteral("Sel"), stem, langSetPath());
}

QString ReadLanguageText(
    const QString& languageFile, const char* section, const char* key, const char* englishDefault, int bufferSize)
{
    // Builds a ProfileFile for this one text. For many texts from one file, ReadLanguageTexts
    // builds one ProfileFile and calls the overload below for each text.
    return ReadLanguageText(ProfileFile(languageFile), section, key, englishDefault, bufferSize);
}

QString ReadLanguageText(
    const ProfileFile& language, const char* section, const char* key, const char* englishDefault, int bufferSize)
{
    // Section and key are taken as Latin-1 and the English default as UTF-8, so a default may
    // carry non-ASCII characters.
    return language.GetString(
        QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(englishDefault), bufferSize);
}

bool IsPlainFileStem(const QString& stem)
{
    // Any ".." anywhere is refused, not just a whole "..": "x..y" fails, while "Arabic(U.A.E.)"
    // passes because its dots are single.
    return !stem.isEmpty() && !stem.contains(QLatin1Char('/')) && !stem.contains(QLatin1Char('\\'))
        && !stem.contains(QLatin1String("..")) && !stem.contains(QChar(0));
}

QStringList LanguageFolderStems(const QString& folder)
{
    QStringList stems;
    // Lists only files, sorted by name ignoring case; directories are left out, and so are hidden
    // files, since QDir::Hidden is not in the filter.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : files) {
        // A name shorter than four characters cannot lose a four-character ending, so it is
        // skipped.
        if (name.size() < 4)
            continue;
        // Drops the last four characters whatever they are: "English.ini" gives "English", and
        // "Thai.txt" gives "Thai".
        stems << name.left(name.size() - 4);
    }
    return stems;
}

} // namespace qor
