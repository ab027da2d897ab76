// The language features the server answers, each with the capability it announces.
#include "lsp/features.h"

// A table without entries still needs one element in C++.
const Feature lspFeatures[] = {{nullptr, nullptr, nullptr, nullptr}};
const size_t lspFeatureCount = 0;
