#include "platform/rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/rtl/SysUtils.h"

namespace {

// Days from 0000-03-01 based civil calendar (H. Hinnant's algorithm), shifted so that
// 1899-12-30 is day 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

const long long kEpochShift = DaysFromCivil(1899, 12, 30);  // unix-day of day 0

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - kEpochShift));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0);
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
  CivilFromDays(static_cast<long long>(std::floor(d.Value)) + kEpochShift, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec) {
  double frac = d.Value - std::floor(d.Value);
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return TDateTime(EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).Value +
                   EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, ms).Value);
}

TDateTime Date() { return TDateTime(std::floor(Now().Value)); }

TDateTime Time() {
  const double v = Now().Value;
  return TDateTime(v - std::floor(v));
}

std::string DateToStr(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
  return buf;
}

std::string TimeToStr(TDateTime d) {
  int h, m, s, ms;
  DecodeTime(d, h, m, s, ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
  return buf;
}

std::string DateTimeToStr(TDateTime d) { return DateToStr(d) + " " + TimeToStr(d); }

TDateTime StrToDateTime(const std::string& s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, n = 0;
  const std::string t = Trim(s);
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &n) == 6 &&
      n == static_cast<int>(t.size()))
    return TDateTime(EncodeDate(y, mo, d).Value + EncodeTime(h, mi, sec, 0).Value);
  n = 0;
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3 &&
      n == static_cast<int>(t.size()))
    return EncodeDate(y, mo, d);
  n = 0;
  if (std::sscanf(t.c_str(), "%2d:%2d:%2d%n", &h, &mi, &sec, &n) == 3 &&
      n == static_cast<int>(t.size()))
    return EncodeTime(h, mi, sec, 0);
  throw EConvertError("'" + s + "' is not a valid date and time");
}
