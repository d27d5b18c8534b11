// Marker extraction and the tool-output progress readers.
#include <gtest/gtest.h>

#include "engine/TextRoutines.h"

TEST(ExtractBetween, FindsTheTextBetweenMarkersFromAPosition)
{
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    int position;
    const char* result;
    int newPosition;
  } cases[] = {
      {"a=1&b=2", "a=", "&", 1, "1", 5},  {"a=1&b=2", "b=", "&", 1, "", 0},  // no end marker after the start
      {"a=1&b=2", "a=", "&", 0, "1", 5},                                     // 0 counts as 1
      {"a=1&a=2&", "a=", "&", 5, "2", 9}, {"x[ padded ]y", "[", "]", 1, "padded", 12},
      {"no markers", "<", ">", 1, "", 0},
  };
  for (const auto& c : cases) {
    std::string result = "stale";
    int position = c.position;
    ExtractBetween(c.text, c.start, c.end, result, position);
    EXPECT_EQ(result, c.result) << c.text << " " << c.start;
    EXPECT_EQ(position, c.newPosition) << c.text << " " << c.start;
  }
}

TEST(ExtractBetween, NeverMatchesATrailByte)
{
  // "\x95\x5c" is a GBK character whose trail byte is a backslash.
  std::string text =
      "a\x95\x5c"
      "b\\value\\c";
  EXPECT_EQ(ExtractFirstBetween(text, "\\", "\\"), "value");
  EXPECT_EQ(ExtractKValue("http://h/x?K=abc.def.flv"), "abc");
}

TEST(ToolOutput, ErrorsAndConverterProgress)
{
  EXPECT_TRUE(OutputHasError("Conversion ERROR: bad input"));
  EXPECT_FALSE(OutputHasError("frame=1 time=0.04"));

  struct Case {
    const char* text;
    int time;
  } times[] = {
      {"frame=10 time=12.34 bitrate", 1234},
      {"time=12.34", -1},  // at the very start
      {"frame=   51 fps=0.0 q=-1.0 size=  256kB time=00:01:02.34 bitrate=33.6kbits/s", 6234},
      {"frame=1 time=1:00:00.00 x", 360000},
      {"size=1 time=N/A bitrate", 0},
      {"frame=1 time=ab.cd x", -1},  // unreadable: no progress, never an exception
      {"no progress here", -1},
  };
  for (const auto& c : times) EXPECT_EQ(ParseFfmpegTime(c.text), c.time) << c.text;

  EXPECT_EQ(ParseFfmpegDuration("  Duration: 00:01:02.34, start: 0.000"), 6234);
  EXPECT_EQ(ParseFfmpegDuration("  Duration: 01:00:00.00, start"), 360000);
  EXPECT_EQ(ParseFfmpegDuration("  Duration: N/A, start"), 0);
  EXPECT_EQ(ParseFfmpegDuration("Input #0, flv, from 'a.flv':"), -1);
}

TEST(ToolOutput, RtmpProgress)
{
  const char* line = "\r512.000 kB / 10.0 sec (25.0)";
  EXPECT_DOUBLE_EQ(ParseRtmpKilobytes(line), 512.0);
  EXPECT_DOUBLE_EQ(ParseRtmpTotal(line, 512.0), 2048.0);
  EXPECT_DOUBLE_EQ(ParseRtmpTotal("\r512.000 kB / 10.0 sec (0.5)", 512.0), -1.0);
  EXPECT_DOUBLE_EQ(ParseRtmpTotal("\r512.000 kB / 10.0 sec (abc)", 512.0), -1.0);
  EXPECT_DOUBLE_EQ(ParseRtmpKilobytes("INFO: Metadata: 10 kB sec"), -1.0);
  // A line that reads as progress but is the tool's information.
  for (const char* info : {"\r2.000 kB / 0.1 sec INFO: Metadata", "\r2.000 kB / 0.1 sec (50.0) language eng"}) {
    EXPECT_DOUBLE_EQ(ParseRtmpKilobytes(info), -1.0) << info;
    EXPECT_DOUBLE_EQ(ParseRtmpTotal(info, 2.0), -1.0) << info;
  }
  EXPECT_DOUBLE_EQ(ParseRtmpKilobytes("\rnot a number kB / 1 sec"), -1.0);
  EXPECT_DOUBLE_EQ(ParseRtmpKilobytes("512.000 kB / 10.0 sec"), -1.0);  // no carriage return
}

TEST(ToolOutput, AbsurdRtmpNumbersAreNoProgress)
{
  // Sizes no real file has, and numbers that are no numbers.
  for (const char* kilobytes : {"inf", "nan", "-5.0", "1e21", "1e13"})
    EXPECT_DOUBLE_EQ(ParseRtmpKilobytes("\r" + std::string(kilobytes) + " kB / 1.0 sec (10.0)"), -1.0) << kilobytes;
  EXPECT_DOUBLE_EQ(ParseRtmpKilobytes("\r900000000000 kB / 1.0 sec"), 9e11);
  // A percentage above 100 would make the total smaller than what arrived.
  for (const char* percent : {"250.0", "100.5", "inf", "nan"})
    EXPECT_DOUBLE_EQ(ParseRtmpTotal("\r512.000 kB / 1.0 sec (" + std::string(percent) + ")", 512.0), -1.0) << percent;
  EXPECT_DOUBLE_EQ(ParseRtmpTotal("\r512.000 kB / 1.0 sec (100.0)", 512.0), 512.0);
  EXPECT_DOUBLE_EQ(ParseRtmpTotal("\r9e11 kB / 1.0 sec (2.0)", 9e11), -1.0);  // a total beyond any file
}
