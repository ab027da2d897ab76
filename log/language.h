// The language the tools speak to the user: Japanese when the user's settings ask for it,
// English otherwise. Codes, JSON keys and the import's rows never change with it.
#pragma once

#include <string>
#include <vector>

enum class Language { english, japanese };

// The user's language, as the environment (LC_ALL, LC_MESSAGES, LANG) or the system names it.
Language userLanguage();

// The language code the user's settings name ("ja" for ja_JP.UTF-8, "C" for C.UTF-8), empty when
// nothing is set; on Windows with none of the variables set, the code of the user's UI language.
std::string userLanguageCode();

// Marks a message for the catalogue without translating it where it is written (a table's
// entry); translate it with tr() where it is said.
#define N_(english) english

// `english` (UTF-8) in the user's language: the catalogue's translation, or `english` itself
// when the user reads English. The language is the one of the run's first call; the result
// lives as long as the program.
const char* tr(const char* english);

// `english` in the language of `code` ("ja"), or `english` when no catalogue has it.
const char* translated(const char* english, const std::string& code);

// `text` with "{1}", "{2}", ... replaced by arguments[0], arguments[1], ...: the arguments go in
// after the translation, so that text from a file is never looked up:
// fillMessage(tr("{1} is never read"), {key}).
std::string fillMessage(const char* text, const std::vector<std::string>& arguments);

// One language's catalogue, generated from po/LANG.po (cmake/po-table.cmake) into the build.
struct CatalogueEntry {
    const char* english;
    const char* translation;
};
struct Catalogue {
    const char* code;  // the .po file's name: "ja"
    const CatalogueEntry* entries;
    size_t count;
};
extern const Catalogue catalogues[];
extern const size_t catalogueCount;
