// Address space and working set of the current Windows process, for the drivers' reports.
#pragma once

#include <psapi.h>
#include <windows.h>

// The application's part of the address space, in MiB: committed (what allocations hold; the
// store's blocks are committed whole, their pages zero until first touched), reserved but not
// committed (Wine keeps large reservations of its own that it hands out from), and free.
struct AddressSpace {
    double committed, reserved, free;
};

inline AddressSpace addressSpace() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char* end = static_cast<const char*>(system.lpMaximumApplicationAddress);
    AddressSpace space{0, 0, 0};
    MEMORY_BASIC_INFORMATION region;
    const char* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        double size = static_cast<double>(region.RegionSize) / 1048576.0;
        if (region.State == MEM_COMMIT) space.committed += size;
        if (region.State == MEM_RESERVE) space.reserved += size;
        if (region.State == MEM_FREE) space.free += size;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return space;
}

// The working set now and at its peak, in MiB.
inline void workingSetMiB(double* now, double* peak) {
    PROCESS_MEMORY_COUNTERS counters;
    *now = *peak = -1;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return;
    *now = static_cast<double>(counters.WorkingSetSize) / 1048576.0;
    *peak = static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
}
