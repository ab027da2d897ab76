// Address space and working set of the current Windows process, for the drivers' reports.
#pragma once

#include <psapi.h>
#include <windows.h>

// Address space the process has reserved or committed, in MiB: every region of the application's
// part of the address space that is not free.
inline double addressSpaceUsedMiB() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char* end = static_cast<const char*>(system.lpMaximumApplicationAddress);
    double used = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = static_cast<const char*>(system.lpMinimumApplicationAddress);
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State != MEM_FREE) used += static_cast<double>(region.RegionSize);
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return used / 1048576.0;
}

// The working set now and at its peak, in MiB.
inline void workingSetMiB(double* now, double* peak) {
    PROCESS_MEMORY_COUNTERS counters;
    *now = *peak = -1;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return;
    *now = static_cast<double>(counters.WorkingSetSize) / 1048576.0;
    *peak = static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
}
