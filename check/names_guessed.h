// `stavora check`: names as an author may mistype them, for "did you mean".
#pragma once

#include <string>

// True when one character put in, left out or changed makes `a` into `b` (code page 932 text).
bool oneEditApart(const std::string& a, const std::string& b);

// A name (code page 932) as an author means it, in UTF-8: blanks dropped, ASCII letters in
// lower case, full-width letters, digits and signs as ASCII, half-width katakana as full-width.
std::string meantName(const std::string& cp932);
