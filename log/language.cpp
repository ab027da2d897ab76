#include "log/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// The first of the variables that is set and not empty decides, as POSIX orders them.
Language userLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::strncmp(value, "ja", 2) == 0 ? Language::japanese : Language::english;
    }
    return Language::english;
}

const char* tr(const char* english) {
    return english;
}
