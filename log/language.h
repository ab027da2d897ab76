// The language the tools speak to the user: Japanese when the user's settings ask for it,
// English otherwise. Codes, JSON keys and the import's rows never change with it.
#pragma once

enum class Language { english, japanese };

// The user's language, as the environment (LC_ALL, LC_MESSAGES, LANG) or the system names it.
Language userLanguage();

// Marks a message for the catalogue without translating it where it is written (a table's
// entry); translate it with tr() where it is said.
#define N_(english) english

// `english` (UTF-8) in the user's language: the catalogue's translation, or `english` itself
// when the user reads English. The result lives as long as the program.
const char* tr(const char* english);
