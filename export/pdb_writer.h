#pragma once

// Writes every stored route into "StavoraDB.PDB" in `folder`, reporting the outcome as a notice
// and a row. True when the whole file was written; a failure leaves any earlier database as it was.
bool exportDatabase(const char* folder);
