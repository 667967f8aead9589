// TVariant conversions and arrays; TDateTime encoding.
#include <gtest/gtest.h>

#include <optional>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"

namespace {

// One row per source value: what each reading gives, nullopt where it must raise.
struct ConversionCase {
  const char* label;
  TVariant value;
  std::optional<bool> asBoolean;
  std::optional<int64_t> asInteger;
  std::optional<double> asFloat;
  std::optional<std::string> asString;
};

TEST(Variant, ConversionTable) {
  const std::nullopt_t no = std::nullopt;
  const ConversionCase cases[] = {
      {"empty", Unassigned, false, 0, 0.0, ""},
      {"null", Null, no, no, no, no},
      {"true", TVariant(true), true, -1, -1.0, "True"},
      {"false", TVariant(false), false, 0, 0.0, "False"},
      {"int", TVariant(42), true, 42, 42.0, "42"},
      {"zero", TVariant(int64_t(0)), false, 0, 0.0, "0"},
      {"negative", TVariant(int64_t(-5)), true, -5, -5.0, "-5"},
      {"float", TVariant(2.75), true, 3, 2.75, "2.75"},
      {"numeric string", TVariant(" 17 "), true, 17, 17.0, " 17 "},
      {"zero string", TVariant("0"), false, 0, 0.0, "0"},
      {"TRUE string", TVariant("TRUE"), true, no, no, "TRUE"},
      {"float string", TVariant("1.5"), no, no, 1.5, "1.5"},
      {"word", TVariant("abc"), no, no, no, "abc"},
      {"empty string", TVariant(""), no, no, no, ""},
      {"array", VarArrayOf({1, 2}), no, no, no, no},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto check = [&](auto expected, auto read) {
      if (expected)
        EXPECT_EQ(read(), *expected);
      else
        EXPECT_THROW(read(), EVariantTypeCastError);
    };
    check(c.asBoolean, [&] { return c.value.AsBoolean(); });
    check(c.asInteger, [&] { return c.value.AsInteger(); });
    check(c.asFloat, [&] { return c.value.AsFloat(); });
    check(c.asString, [&] { return c.value.AsString(); });
  }
}

TEST(Variant, CastErrorNamesBothTypes) {
  try {
    Null.AsInteger();
    ADD_FAILURE() << "converted";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (Int64)");
  }
  EXPECT_TRUE(VarIsNull(Null));
  EXPECT_TRUE(VarIsEmpty(Unassigned));
  EXPECT_FALSE(VarIsNull(Unassigned));
}

TEST(Variant, DateTimeReadings) {
  const TDateTime d = EncodeDate(2024, 2, 29);
  const TVariant v(d);
  EXPECT_EQ(v.AsDateTime(), d);
  EXPECT_EQ(v.AsString(), "2024-02-29 00:00:00");
  EXPECT_EQ(v.AsFloat(), d.Value);
  EXPECT_EQ(TVariant("2024-02-29").AsDateTime(), d);
  EXPECT_EQ(TVariant(d.Value).AsDateTime(), d);
  EXPECT_THROW(TVariant("yesterday").AsDateTime(), EVariantTypeCastError);
  EXPECT_THROW(TVariant(true).AsDateTime(), EVariantTypeCastError);
}

TEST(Variant, ArraysAndEquality) {
  const TVariant a = VarArrayOf({TVariant("admin"), TVariant(3), Null});
  ASSERT_TRUE(VarIsArray(a));
  EXPECT_EQ(a.ArrayCount(), 3);
  EXPECT_EQ(a[0].AsString(), "admin");
  EXPECT_EQ(a[1].AsInteger(), 3);
  EXPECT_TRUE(a[2].IsNull());
  EXPECT_THROW(a[3], EListError);
  EXPECT_THROW(a[-1], EListError);
  EXPECT_THROW(TVariant(1).ArrayCount(), EVariantError);
  EXPECT_THROW(TVariant(1)[0], EVariantError);
  EXPECT_EQ(VarArrayOf({}).ArrayCount(), 0);

  EXPECT_EQ(a, VarArrayOf({TVariant("admin"), TVariant(3.0), Null}));
  EXPECT_FALSE(a == VarArrayOf({TVariant("Admin"), TVariant(3), Null}));
  EXPECT_EQ(TVariant(2), TVariant(2.0));
  EXPECT_FALSE(TVariant(1) == TVariant(true));
  EXPECT_FALSE(TVariant("1") == TVariant(1));
  EXPECT_EQ(Null, Null);
  EXPECT_FALSE(Null == Unassigned);
}

TEST(DateTime, EncodeDecodeRoundTrips) {
  struct Case {
    int y, m, d;
    double serial;  // days since 1899-12-30
  } cases[] = {
      {1899, 12, 30, 0},       {1900, 1, 1, 2},      {1900, 3, 1, 61},    {2000, 1, 1, 36526},
      {2000, 2, 29, 36585},    {2024, 2, 29, 45351}, {2100, 3, 1, 73110}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    const TDateTime t = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(t.Value, c.serial);
    int y, m, d;
    DecodeDate(t, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, BadDatesAndTimesAreRefused) {
  struct Date {
    int y, m, d;
  } dates[] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
               {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const Date& d : dates) {
    SCOPED_TRACE(testing::Message() << d.y << "-" << d.m << "-" << d.d);
    EXPECT_THROW(EncodeDate(d.y, d.m, d.d), EConvertError);
  }
  struct Time {
    int h, m, s, ms;
  } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const Time& t : times) EXPECT_THROW(EncodeTime(t.h, t.m, t.s, t.ms), EConvertError);
}

TEST(DateTime, TimeOfDayRoundTripsToTheMillisecond) {
  struct Case {
    int h, m, s, ms;
  } cases[] = {{0, 0, 0, 0}, {12, 0, 0, 0}, {23, 59, 59, 999}, {6, 30, 15, 500}, {1, 2, 3, 4}};
  for (const Case& c : cases) {
    // Also on a date far from day 0, where the double has fewer bits for the fraction.
    for (double day : {0.0, EncodeDate(9999, 12, 31).Value}) {
      const TDateTime t(day + EncodeTime(c.h, c.m, c.s, c.ms).Value);
      int h, m, s, ms;
      DecodeTime(t, h, m, s, ms);
      EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{c.h, c.m, c.s, c.ms}))
          << "day " << day;
    }
  }
  EXPECT_EQ(EncodeTime(12, 0, 0, 0).Value, 0.5);
}

TEST(DateTime, TextForms) {
  const TDateTime t(EncodeDate(2024, 2, 29).Value + EncodeTime(7, 5, 9, 0).Value);
  EXPECT_EQ(DateToStr(t), "2024-02-29");
  EXPECT_EQ(TimeToStr(t), "07:05:09");
  EXPECT_EQ(DateTimeToStr(t), "2024-02-29 07:05:09");
  EXPECT_EQ(StrToDateTime("2024-02-29 07:05:09"), t);
  EXPECT_EQ(StrToDateTime("07:05:09").Value, EncodeTime(7, 5, 9, 0).Value);
  for (const char* bad :
       {"2023-02-29", "2024-02-29T07:05:09", "29.02.2024", "", "2024-02-29 x", "25:00:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StrToDateTime(bad), EConvertError);
  }
}

TEST(DateTime, NowIsTodayPlusTimeOfDay) {
  const TDateTime before = Now();
  const TDateTime today = Date();
  const TDateTime after = Now();
  EXPECT_LE(before, after);
  EXPECT_EQ(today.Value, static_cast<double>(static_cast<long long>(today.Value)));
  EXPECT_LE(today.Value, after.Value);
  EXPECT_LT(after.Value - today.Value, 1.0 + 1e-9);  // at most across one midnight
  const double tod = Time().Value;
  EXPECT_GE(tod, 0.0);
  EXPECT_LT(tod, 1.0);
}

}  // namespace
