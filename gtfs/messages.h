// The words of the feed's messages: templates in the user's language with their places filled.
#pragma once

#include <initializer_list>
#include <string>

// `text` (a template from tr()) with "{1}", "{2}", ... replaced by the values in order.
std::string fill(const char* text, std::initializer_list<std::string> values);
