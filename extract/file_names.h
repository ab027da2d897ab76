// Names of the files an extraction writes, made from a database's names (outside input) so that
// they stay inside the folder on every file system.
#pragma once

#include <cstddef>
#include <string>

#include "extract/faithful_text.h"

// The longest part of a file name taken from a route's name, in code page 932 bytes: with the
// number and ".tdf" around it, even as UTF-8 it stays far below the 255 bytes file systems take.
constexpr size_t nameLengthLimit = 64;

// `name` (code page 932) as a part of a file name: separators ("/", "\", ":"), the characters
// Windows forbids in names (* ? " < > |), control characters, single bytes that are no
// character and characters that read back as others (extract/faithful_text.h) become "_";
// blanks and dots at either end go; a name Windows reserves for a device (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, with or without an extension) gets a "_" after it; the result is at most
// nameLengthLimit bytes, never splitting a character. Empty when nothing is left.
// `memo` is the room kept from text to text for the length of an extraction.
std::string safeNamePart(const std::string& name, FaithfulText& memo);
std::string safeNamePart(const std::string& name);

// The route file of the route at `position` (from 1) among `count`: "0001-NAME.tdf" (code page
// 932), or "0001.tdf" when the name leaves nothing. The number has at least four digits, and as
// many as `count` needs, so that sorted names keep the routes' order. Its stem is the name
// without ".tdf", which the names of its pictures start with (routefile/writer.h).
std::string routeFileName(size_t position, size_t count, const std::string& name,
                          FaithfulText& memo);
std::string routeFileStem(size_t position, size_t count, const std::string& name,
                          FaithfulText& memo);

// A file name made from code page 932 text, in the bytes the system's file functions take
// (code page 932 on Windows, UTF-8 elsewhere).
std::string systemFileName(const std::string& cp932Name);

// True for a name Windows reserves for a device, with or without an extension.
bool isReservedDeviceName(const std::string& name);
