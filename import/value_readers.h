// Reading one value of a route file: a text into a counted string, a picture path into a picture.
// Both add a row for what they notice and carry on; only an unusable picture or exhausted
// memory makes them fail.
#pragma once

#include "profile/profile.h"
#include "store/route.h"

// Look-ups answered by a reader the caller picks instead of the build's (`stavora check` reads
// through the portable index on every system, and notes where each look-up landed).
struct ProfileReads {
    void (*string)(void* context, ProfileCursor& cursor, const char* section, const char* key,
                   char (&out)[profileBufferSize]);
    uint32_t (*integer)(void* context, ProfileCursor& cursor, const char* section, const char* key);
    void* context;
};

// A route file opened for one import: its path as given (for rows), its profile look-ups, and
// the cursor they start from, which the reading of this one file owns. With `reads`, the look-ups
// go there and `profile` is not used.
struct RouteFile {
    const char* path;
    const ProfileSource* profile;
    ProfileCursor cursor;
    const ProfileReads* reads;
};

// The look-ups of the route reader and the value readers, through `reads` when there are any.
void routeString(RouteFile& file, const char* section, const char* key,
                 char (&out)[profileBufferSize]);
uint32_t routeInt(RouteFile& file, const char* section, const char* key);

// Reads a text value into a new counted string in `out`; an empty or absent value is kept empty
// and draws the missing-text row. Texts over 255 bytes are cut at a character boundary. False
// only when memory runs out (then `out` is left as it was).
bool readCountedString(const char* section, const char* key, CountedString*& out, RouteFile& file);

// Reads a picture path and the one-bit BMP it names into a new picture in `out` (set to null
// first). A picture that cannot be opened gives the empty picture and the not-found row. False
// when the BMP is unusable (with its row) or memory runs out.
bool readMonoImage(const char* section, const char* key, MonoImage*& out, RouteFile& file);
