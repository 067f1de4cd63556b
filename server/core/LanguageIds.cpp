/*
 * Maps 16-bit language identifiers to the language names under which language files are looked
 * for, and maps a QLocale back to an identifier. Both directions read the one constant table. The
 * name lookup matches on identifier. The locale lookup parses each row's locale string and
 * compares language, territory and script. Identifiers without a row, and locales without a usable
 * row, fall back to English and 0x0409.
 */
#include "LanguageIds.h"

namespace qor {

namespace {

// One identifier per row; the table's order matters to langIdFromLocale, which falls back to the
// first row of a language.
struct LanguageRow {
    std::uint16_t id;
    // Decoded as Latin-1 by LanguageNameFromLangId.
    const char* name;
    // The locale the identifier stands for; empty where no locale matches
    // it alone (a sort order or a keyboard variant of another row).
    const char* locale;
};

// clang-format off
constexpr LanguageRow Languages[] = {
    {0x0401, "Arabic(Saudi Arabia)", "ar_SA"}, {0x0801, "Arabic(Iraq)", "ar_IQ"},
    {0x0C01, "Arabic(Egypt)", "ar_EG"}, {0x1001, "Arabic(Libya)", "ar_LY"},
    {0x1401, "Arabic(Algeria)", "ar_DZ"}, {0x1801, "Arabic(Morocco)", "ar_MA"},
    {0x1C01, "Arabic(Tunisia)", "ar_TN"}, {0x2001, "Arabic(Oman)", "ar_OM"},
    {0x2401, "Arabic(Yemen)", "ar_YE"}, {0x2801, "Arabic(Syria)", "ar_SY"},
    {0x2C01, "Arabic(Jordan)", "ar_JO"}, {0x3001, "Arabic(Lebanon)", "ar_LB"},
    {0x3401, "Arabic(Kuwait)", "ar_KW"}, {0x3801, "Arabic(U.A.E.)", "ar_AE"},
    {0x3C01, "Arabic(Bahrain)", "ar_BH"}, {0x4001, "Arabic(Qatar)", "ar_QA"},
    {0x0402, "Bulgarian", "bg_BG"}, {0x0403, "Catalan", "ca_ES"},
    {0x0404, "Chinese(Taiwan Region)", "zh_Hant_TW"}, {0x0804, "Chinese", "zh_Hans_CN"},
    {0x0C04, "Chinese(Hong Kong SAR, PRC)", "zh_Hant_HK"}, {0x1004, "Chinese(Singapore)", "zh_Hans_SG"},
    {0x0405, "Czech", "cs_CZ"}, {0x0406, "Danish", "da_DK"},
    {0x0407, "German(Standard)", "de_DE"}, {0x0807, "German(Swiss)", "de_CH"},
    {0x0C07, "German(Austrian)", "de_AT"}, {0x1007, "German(Luxembourg)", "de_LU"},
    {0x1407, "German(Liechtenstein)", "de_LI"}, {0x0408, "Greek", "el_GR"},
    {0x0809, "English(United Kingdom)", "en_GB"}, {0x0C09, "English(Australian)", "en_AU"},
    {0x1009, "English(Canadian)", "en_CA"}, {0x1409, "English(New Zealand)", "en_NZ"},
    {0x1809, "English(Ireland)", "en_IE"}, {0x1C09, "English(South Africa)", "en_ZA"},
    {0x2009, "English(Jamaica)", "en_JM"}, {0x2409, "English(Caribbean)", ""},
    {0x2809, "English(Belize)", "en_BZ"}, {0x2C09, "English(Trinidad)", "en_TT"},
    {0x040A, "Spanish(Traditional Sort)", ""}, {0x080A, "Spanish(Mexican)", "es_MX"},
    {0x0C0A, "Spanish(Modern Sort)", "es_ES"}, {0x100A, "Spanish(Guatemala)", "es_GT"},
    {0x140A, "Spanish(Costa Rica)", "es_CR"}, {0x180A, "Spanish(Panama)", "es_PA"},
    {0x1C0A, "Spanish(Dominican Republic)", "es_DO"}, {0x200A, "Spanish(Venezuela)", "es_VE"},
    {0x240A, "Spanish(Colombia)", "es_CO"}, {0x280A, "Spanish(Peru)", "es_PE"},
    {0x2C0A, "Spanish(Argentina)", "es_AR"}, {0x300A, "Spanish(Ecuador)", "es_EC"},
    {0x340A, "Spanish(Chile)", "es_CL"}, {0x380A, "Spanish(Uruguay)", "es_UY"},
    {0x3C0A, "Spanish(Paraguay)", "es_PY"}, {0x400A, "Spanish(Bolivia)", "es_BO"},
    {0x440A, "Spanish(El Salvador)", "es_SV"}, {0x480A, "Spanish(Honduras)", "es_HN"},
    {0x4C0A, "Spanish(Nicaragua)", "es_NI"}, {0x500A, "Spanish(Puerto Rico)", "es_PR"},
    {0x040B, "Finnish", "fi_FI"}, {0x040C, "French(Standard)", "fr_FR"},
    {0x080C, "French(Belgian)", "fr_BE"}, {0x0C0C, "French(Canadian)", "fr_CA"},
    {0x100C, "French(Swiss)", "fr_CH"}, {0x140C, "French(Luxembourg)", "fr_LU"},
    {0x040D, "Hebrew", "he_IL"}, {0x040E, "Hungarian", "hu_HU"},
    {0x040F, "Icelandic", "is_IS"}, {0x0410, "Italian(Standard)", "it_IT"},
    {0x0810, "Italian(Swiss)", "it_CH"}, {0x0411, "Japanese", "ja_JP"},
    {0x0412, "Korean", "ko_KR"}, {0x0812, "Korean(Johab)", ""},
    {0x0413, "Dutch(Standard)", "nl_NL"}, {0x0813, "Dutch(Belgian)", "nl_BE"},
    {0x0414, "Norwegian(Bokmal)", "nb_NO"}, {0x0814, "Norwegian(Nynorsk)", "nn_NO"},
    {0x0415, "Polish", "pl_PL"}, {0x0416, "Portuguese(Brazilian)", "pt_BR"},
    {0x0816, "Portuguese(Standard)", "pt_PT"}, {0x0418, "Romanian", "ro_RO"},
    {0x0419, "Russian", "ru_RU"}, {0x041A, "Croatian", "hr_HR"},
    {0x081A, "Serbian(Latin)", "sr_Latn_RS"}, {0x0C1A, "Serbian(Cyrillic)", "sr_Cyrl_RS"},
    {0x041B, "Slovak", "sk_SK"}, {0x041C, "Albanian", "sq_AL"},
    {0x041D, "Swedish", "sv_SE"}, {0x081D, "Swedish(Finland)", "sv_FI"},
    {0x041E, "Thai", "th_TH"}, {0x041F, "Turkish", "tr_TR"},
    {0x0421, "Indonesian", "id_ID"}, {0x0422, "Ukrainian", "uk_UA"},
    {0x0423, "Belarusian", "be_BY"}, {0x0424, "Slovenian", "sl_SI"},
    {0x0425, "Estonian", "et_EE"}, {0x0426, "Latvian", "lv_LV"},
    {0x0427, "Lithuanian", "lt_LT"}, {0x0429, "Farsi", "fa_IR"},
    {0x042A, "Vietnamese", "vi_VN"}, {0x042D, "Basque", "eu_ES"},
    {0x0436, "Afrikaans", "af_ZA"}, {0x0438, "Faeroese", "fo_FO"},
};
// clang-format on

constexpr std::uint16_t EnglishUnitedStates = 0x0409;

} // namespace

QString LanguageNameFromLangId(std::uint16_t langId)
{
    // A linear scan, where the first row with the identifier gives the name.
    for (const LanguageRow& row : Languages) {
        if (row.id == langId)
            return QString::fromLatin1(row.name);
    }
    // 0x0409 has no row, so it lands here along with every unknown identifier.
    return QStringLiteral("English");
}

std::uint16_t langIdFromLocale(const QLocale& locale)
{
    // The C locale has no language of its own and is treated as English (United States).
    if (locale.language() == QLocale::C)
        return EnglishUnitedStates;
    // Zero means no same-language row has been found yet; no row in the table uses 0 as its
    // identifier.
    std::uint16_t sameLanguage = 0;
    for (const LanguageRow& row : Languages) {
        // Rows with an empty locale are never chosen, so es_ES yields 0x0C0A rather than 0x040A,
        // and 0x2409 and 0x0812 are never returned.
        if (!*row.locale)
            continue;
        // The locale string is parsed anew for every row on every call.
        const QLocale rowLocale(QString::fromLatin1(row.locale));
        if (rowLocale.language() != locale.language())
            continue;
        // Only an exact territory and script match returns early; zh_Hant_TW and zh_Hans_CN share
        // a language but differ in both.
        if (rowLocale.territory() == locale.territory() && rowLocale.script() == locale.script())
            return row.id;
        // Keeps the first row of the language in table order, so a German locale of an unlisted
        // territory such as Belgium gets 0x0407.
        if (!sameLanguage)
            sameLanguage = row.id;
    }
    // English skips the same-language fallback: with no exact row (en_US has none) it gets 0x0409,
    // not the first English row 0x0809.
    if (locale.language() == QLocale::English)
        return EnglishUnitedStates;
    // A language with no row at all also ends in 0x0409.
    return sameLanguage ? sameLanguage : EnglishUnitedStates;
}

std::uint16_t systemDefaultLangId()
{
    // Whatever QLocale reports as the system locale goes through the same matching.
    return langIdFromLocale(QLocale::system());
}

} // namespace qor
