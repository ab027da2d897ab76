// The section and key names of a route file, in code page 932 (UTF-8 in the comments).
#pragma once

constexpr char keyRouteSection[] = "\x98H\x90\xFC";       // 路線: the route's section
constexpr char keyRouteName[] = "\x98H\x90\xFC\x96\xBC";  // 路線名
constexpr char keyRouteMap[] = "\x98H\x90\xFC\x90}";      // 路線図
constexpr char keyStationCount[] = "\x89w\x90\x94";       // 駅数
constexpr char keyStationNameFormat[] = "\x89w%04d";      // 駅%04d: format: station number
constexpr char keyStationMap[] = "\x89w\x90}";            // 駅図: in a station's section
constexpr char keyTimetableCount[] = "\x8E\x9E\x8D\x8F\x95\x5C\x90\x94";  // 時刻表数
// 時刻表%04d: format: timetable number
constexpr char keyTimetableNameFormat[] = "\x8E\x9E\x8D\x8F\x95\x5C%04d";
constexpr char keyGuideCount[] = "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94";  // 周辺案内数
// 周辺案内%04d案内名: format: guide number
constexpr char keyGuideNameFormat[] =
    "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0%04d\x88\xC4\x93\xE0\x96\xBC";
// 周辺案内%04d案内図: format: guide number
constexpr char keyGuidePictureFormat[] =
    "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0%04d\x88\xC4\x93\xE0\x90}";
// 周辺案内%04d案内文: format: guide number
constexpr char keyGuideTextFormat[] =
    "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0%04d\x88\xC4\x93\xE0\x95\xB6";
constexpr char keyHourFormat[] = "%02d";  // %02d: in a timetable's section; format: hour 1 to 24
