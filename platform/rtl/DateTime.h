// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day. This is
// the representation stored date and time columns round-trip through.
#pragma once

#include <compare>
#include <string>

struct TDateTime {
  double Value = 0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double v) : Value(v) {}
  auto operator<=>(const TDateTime&) const = default;
};

// Local date and time, as a person at the server's clock reads them.
TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day alone (a fraction of one day)

// Raises EConvertError for a day that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// Raises EConvertError for a time outside 00:00:00.000 to 23:59:59.999.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec);

// ISO forms: "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS".
std::string DateToStr(TDateTime d);
std::string TimeToStr(TDateTime d);
std::string DateTimeToStr(TDateTime d);
// Accepts the three forms above; raises EConvertError for anything else.
TDateTime StrToDateTime(const std::string& s);
