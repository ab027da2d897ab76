// Reading a database back as a readable tree, for inspecting what an export wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Describes the database in `data` as indented lines of UTF-8 text in `out`. False when it is not
// a database of this program or any record is malformed; `error` then holds one line naming the
// record. Never reads outside `data`.
bool describeDatabase(const uint8_t* data, size_t size, std::string& out, std::string& error);
