// What the native benchmark and the Windows driver share: the one set of bundles both time, a
// report sink that only counts, and walks over an imported route that check it and measure it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/route_bundle.h"
#include "store/route.h"

// One bundle of the set: its folder (under the set's root), file stem, shape and seed.
struct BundlePlan {
    std::string name;  // "typical", "large", "scale15", ..., "store001" ... "store100"
    std::string folder;
    std::string stem;
    BundleShape shape;
    uint32_t seed;
};

constexpr int fullStoreLines = 100;

// The set: typical, large (255 stations), scale15, scale60, scale240, then the full store's 100
// typical lines (store001 ... store100, each with its own stations and pictures).
std::vector<BundlePlan> benchBundlePlans();

struct BundleSet {
    std::string root;
    std::vector<BundlePlan> plans;
    std::vector<RouteBundle> bundles;  // in the order of plans
    const RouteBundle* find(const std::string& name) const;
};

// Writes the set under `root` (or, with `writeFiles` false, describes a set written there
// earlier). `storeLines` limits how many of the full store's lines are included.
bool prepareBundleSet(const std::string& root, char separator, bool writeFiles, int storeLines,
                      BundleSet* set);

// A sink that drops every row and notice, keeping counts and the last of each.
struct CountingSink {
    unsigned long rows = 0, notices = 0;
    std::string lastRowName, lastRowOperation, lastRowResult, lastNotice;
};
void installCountingSink(CountingSink* counts);
void removeCountingSink();

// True when `route` holds everything the bundle's file describes (no value was missed).
bool routeMatchesBundle(const Route* route, const RouteBundle& bundle);

// Bytes of memory the route's blocks take, counted from the record sizes of this build (what
// the allocator is asked for; its own overhead and page rounding not included).
uint64_t routeBlockBytes(const Route* route);
// A checksum of everything the route holds that export writes.
uint64_t routeChecksum(const Route* route);

// The record sizes of this build, as a one-line JSON object.
std::string recordSizesJson();

// The value of `--NAME=VALUE` on the command line, taken out of argv (so that Google Benchmark
// does not see it); empty when it is not given.
std::string flagValue(int& argc, char** argv, const char* name);
