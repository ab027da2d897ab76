#include "log/language.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The language part of a locale name: "ja" of "ja_JP.UTF-8", "ja_JP" or "ja@x"; "C" of C.UTF-8,
// which no catalogue is named for, so that it speaks the program's own English.
std::string languageOfLocale(const char* locale) {
    return std::string(locale, std::strcspn(locale, "_.@"));
}

#ifdef _WIN32
// The ISO 639 code of the user's UI language ("ja"), as the system names it.
std::string systemLanguageCode() {
    char code[16];
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, code, sizeof code) == 0) {
        return std::string();
    }
    return code;
}
#endif

using Table = std::unordered_map<std::string_view, const char*>;

// Each catalogue's look-up table, built at the first look-up.
const std::vector<std::pair<std::string, Table>>& tables() {
    static const std::vector<std::pair<std::string, Table>> built = [] {
        std::vector<std::pair<std::string, Table>> out;
        for (size_t c = 0; c < catalogueCount; ++c) {
            Table table(catalogues[c].count * 2);
            for (size_t i = 0; i < catalogues[c].count; ++i) {
                table.emplace(catalogues[c].entries[i].english,
                              catalogues[c].entries[i].translation);
            }
            out.emplace_back(catalogues[c].code, std::move(table));
        }
        return out;
    }();
    return built;
}

}  // namespace

// The first of the variables that is set and not empty decides, as POSIX orders them.
std::string userLanguageCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return languageOfLocale(value);
    }
#ifdef _WIN32
    return systemLanguageCode();
#else
    return std::string();
#endif
}

Language userLanguage() {
    return userLanguageCode() == "ja" ? Language::japanese : Language::english;
}

const char* translated(const char* english, const std::string& code) {
    for (const auto& [name, table] : tables()) {
        if (name != code) continue;
        const auto found = table.find(english);
        return found == table.end() ? english : found->second;
    }
    return english;
}

const char* tr(const char* english) {
    static const std::string code = userLanguageCode();
    return code.empty() ? english : translated(english, code);
}

std::string fillMessage(const char* text, const std::vector<std::string>& arguments) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}') {
            const size_t n = static_cast<size_t>(p[1] - '1');
            if (n < arguments.size()) out += arguments[n];
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}
