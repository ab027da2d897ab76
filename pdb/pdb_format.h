// The Palm database container the handheld reads, and the program's fixed values in it.
#pragma once

#include <cstdint>

constexpr uint32_t pdbHeaderBytes = 78;
constexpr uint32_t pdbEntryBytes = 8;  // one record-list entry
constexpr uint32_t pdbGapBytes = 2;    // the two zero bytes after the record list
constexpr uint32_t pdbNameBytes = 32;
constexpr uint32_t pdbMaxRecords = 0xFFFF;  // record numbers and the count are 16 bits
// The largest record the handheld's database manager holds (0xFFFF less its own 30 bytes): HotSync
// before Palm OS 5.2 cannot transfer a larger one, and an install that holds one fails whole.
constexpr uint32_t pdbLargestHandheldRecord = 0xFFFF - 30;

constexpr char pdbDatabaseName[] = "StavoraDB";
constexpr char pdbType[] = "Data";
constexpr char pdbCreator[] = "STVR";
constexpr uint16_t pdbAttributes = 0x0008;  // backup
constexpr uint16_t pdbVersion = 1;
constexpr uint32_t pdbFixedDate = 0x06D144AE;  // creation and modification date, always the same
constexpr uint8_t pdbRecordAttributes = 0x40;  // dirty

constexpr char pdbFileName[] = "StavoraDB.PDB";
