// The keys of a route file's sections as the import reads them: each key's form (a name, or a
// numbered name with its digits' width), the count that numbers it, and what it means to an
// author, from the route file reference.
#pragma once

#include <string>
#include <vector>

#include "check/route_model.h"

enum class KeyValue : uint8_t { text, picture, count, hourLine };

struct KeyForm {
    SectionRole role;
    const char* prefix;    // code page 932
    int width;             // digits of its number; 0 for a key without one
    const char* suffix;    // after the number
    const char* countKey;  // the count that numbers it, in the same section; null for none
    KeyValue value;
    const char* meaning;  // English, marked for the catalogue
};

extern const KeyForm keyForms[];
extern const size_t keyFormCount;

// The form of key `name` in a section of `role` and its number (0 for a form without one);
// with `anyWidth` a number of any width of ASCII digits fits. Null when no form fits.
const KeyForm* keyFormOf(const std::string& name, SectionRole role, bool anyWidth,
                         unsigned& number);
// The key of `form` numbered `number`.
std::string formKey(const KeyForm& form, unsigned number);

// The count key `countKey` of section `s` as the reader reads it (0 when missing), and the key.
uint32_t sectionCount(const RouteModel& model, ProfileEntry s, const char* countKey,
                      ProfileEntry* key = nullptr);
// Every key a section of its role may hold, as numbered by its counts (hours 01 to 24).
std::vector<std::string> keysSectionMayHold(const RouteModel& model, ProfileEntry s);
// Whether section `s` has a key of that name (ASCII case aside).
bool sectionHasKey(const RouteModel& model, ProfileEntry s, const std::string& name);
