// The search filters, the date-time type and the dates of a file.

#include "search/DateTime.h"
#include "search/Failure.h"
#include "search/SearchFilters.h"
#include "support/SearchRecorder.h"
#include "support/InMadrid.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::SearchBench;
using testing_support::TempFolder;

// Utc turns a UTC calendar date, hour and minute into a platform::FileTime through sys_days. The
// comments at its uses give the matching Madrid local time.
class InMadrid : public testing_support::InMadridTest {
protected:
    static platform::FileTime Utc(int year, int month, int day, int hour, int minute) {
        using namespace std::chrono;
        return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute);
    }
};

// Day 0 is 30 December 1899, and the fraction is the time of day, so 15:00 gives 0.625. Before day
// 0 the integer part is the date and the unsigned fraction is the time. So 06:00 on 29 December
// 1899 is -1.25, not -0.75.
TEST(DateTime, CountsDaysFromTheEndOf1899) {
    const struct {
        DateTime value;
        double days;
    } cases[] = {
        {DateTime::FromParts(1899, 12, 30), 0},
        {DateTime::FromParts(1900, 1, 1), 2},
        {DateTime::FromParts(2010, 4, 4, 15, 0), 40272.625},
        {DateTime::FromParts(1899, 12, 29, 6, 0), -1.25}, // a day back, a quarter forward
        {DateTime::FromParts(1800, 1, 1, 18, 0), -36522.75},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.value.Days(), c.days);
    // DateOnly and TimeToTheMinute split -1.25 into the date -1 and the time 0.25.
    EXPECT_DOUBLE_EQ(DateTime(-1.25).DateOnly().Days(), -1);
    EXPECT_DOUBLE_EQ(DateTime(-1.25).TimeToTheMinute().Days(), 0.25);
    // Seconds are dropped, not rounded: 18:05:59 becomes 1085 minutes over 1440.
    EXPECT_DOUBLE_EQ(DateTime::FromParts(2010, 4, 4, 18, 5, 59).TimeToTheMinute().Days(), (18 * 60 + 5) / 1440.0);
}

// A bound that conflicts with the other, non-zero bound is refused with an untitled warning, and
// the refused value is not stored. 0 means no bound.
TEST(SearchOptions, SizeBoundsRefuseEachOther) {
    SearchBench bench;
    auto& engine = *bench.engine;
    engine.SetMinFileSize(ByteAmount::FromBytes(1000));
    engine.SetMaxFileSize(ByteAmount::FromBytes(500));
    ASSERT_EQ(bench.ui.messages.size(), 1u);
    EXPECT_EQ(bench.ui.messages[0].text,
              "El valor máximo no puede ser menor al valor mínimo. cambie el valor de MinFileSize.");
    EXPECT_EQ(bench.ui.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(bench.ui.messages[0].title, std::nullopt);
    EXPECT_EQ(engine.MaxFileSize(), ByteAmount());
    EXPECT_EQ(engine.MinFileSize(), ByteAmount::FromBytes(1000));

    // Min is reset to 0 first so that the max of 500 is accepted. The refused min of 1000 then
    // leaves min at 0.
    engine.SetMinFileSize(ByteAmount());
    engine.SetMaxFileSize(ByteAmount::FromBytes(500));
    engine.SetMinFileSize(ByteAmount::FromBytes(1000));
    ASSERT_EQ(bench.ui.messages.size(), 2u);
    EXPECT_EQ(bench.ui.messages[1].text,
              "El valor mínimo no puede ser mayor al valor máximo. Cambie el valor de MaxFileSize.");
    EXPECT_EQ(engine.MinFileSize(), ByteAmount());
    EXPECT_EQ(engine.MaxFileSize(), ByteAmount::FromBytes(500));

    engine.SetMaxFileSize(ByteAmount()); // 0 is always accepted
    EXPECT_EQ(bench.ui.messages.size(), 2u);
}

// Max is set before min, so the min of 700 meets an equal max, which is accepted. Only the
// 700-byte file passes both bounds, so each bound is inclusive.
TEST(SearchOptions, SizeBoundsAreInclusive) {
    TempFolder project;
    for (int size : {699, 700, 701}) project.File("take" + std::to_string(size) + ".wav", std::string(size, 'x'));
    SearchBench bench;
    bench.engine->SetMaxFileSize(ByteAmount::FromBytes(700));
    bench.engine->SetMinFileSize(ByteAmount::FromBytes(700));
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    EXPECT_EQ(bench.Found(), std::vector<std::string>{project / "take700.wav"});
    EXPECT_TRUE(bench.ui.messages.empty());
}

// As these expectations show, the entry's local calendar date, with no time, is weighed against
// the bound with its time. 4 April at 0:00 is not after 4 April 15:00, so To admits the same-day
// entry and From refuses it. 5 April passes From and fails To.
TEST_F(InMadrid, DateBoundsCompareCalendarDays) {
    platform::EntryDetails sameDay;
    sameDay.times.creation = Utc(2010, 4, 4, 16, 0); // 18:00 in Madrid
    platform::EntryDetails nextDay;
    nextDay.times.creation = Utc(2010, 4, 5, 8, 0);
    const DateTime bound = DateTime::FromParts(2010, 4, 4, 15, 0);

    SearchFilters to;
    to.mDateCreationTo = bound;
    EXPECT_TRUE(to.Admits(sameDay));
    EXPECT_FALSE(to.Admits(nextDay));

    SearchFilters from;
    from.mDateCreationFrom = bound;
    EXPECT_FALSE(from.Admits(sameDay));
    EXPECT_TRUE(from.Admits(nextDay));

    SearchFilters crossed; // a From after its To lets nothing through
    crossed.mDateCreationFrom = DateTime::FromParts(2010, 4, 6);
    crossed.mDateCreationTo = DateTime::FromParts(2010, 4, 1);
    EXPECT_FALSE(crossed.Admits(sameDay));
    EXPECT_FALSE(crossed.Admits(nextDay));
}

// Touch sets UTC times, but the filter uses Madrid dates, so the offset of one hour before the
// change and two after decides the day. early and late both fall on the 28th, within From 28 March
// 0:00 and To 28 March 12:00.
TEST_F(InMadrid, SearchFiltersByLocalModificationDateAcrossDaylightSaving) {
    TempFolder project;
    // On 28 March 2010 the clocks in Madrid went from 02:00 to 03:00.
    Touch(project.File("before.wav"), 2010, 3, 27, 22, 30); // 23:30 on the 27th
    Touch(project.File("early.wav"), 2010, 3, 27, 23, 30);  // 00:30 on the 28th, winter time
    Touch(project.File("late.wav"), 2010, 3, 28, 21, 30);   // 23:30 on the 28th, summer time
    Touch(project.File("after.wav"), 2010, 3, 28, 22, 30);  // 00:30 on the 29th

    SearchBench bench;
    bench.engine->SetDateLastModifiedFrom(DateTime::FromParts(2010, 3, 28));
    bench.engine->SetDateLastModifiedTo(DateTime::FromParts(2010, 3, 28, 12, 0));
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    auto found = bench.Found();
    // The list is sorted because the listing order is not fixed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{project / "early.wav", project / "late.wav"}));

    // The options stay for the next search.
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    EXPECT_EQ(bench.Found().size(), 2u);

    // A handler's change applies from the next entry on: once the first of the two is reported,
    // the bound moves back a day, and the other one no longer passes.
    bench.recorder.onGetFile = [&](const std::string&) {
        bench.engine->SetDateLastModifiedTo(DateTime::FromParts(2010, 3, 27));
    };
    // Which of early and late is reported first depends on the listing order, so either may be the
    // one found.
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    ASSERT_EQ(bench.Found().size(), 1u);
    EXPECT_TRUE(bench.Found()[0] == project / "early.wav" || bench.Found()[0] == project / "late.wav")
        << bench.Found()[0];
}

// Options 1 and 2 both give the date alone, 4 gives the time to the minute on day 0, and 7 gives
// the full local date and time to the second. Options 9 and -1, and a missing file, give 0.
TEST_F(InMadrid, FileDateTimeOptions) {
    TempFolder project;
    const std::string take = project.File("take.wav");
    Touch(take, 2010, 4, 4, 16, 5, 59); // 18:05:59 in Madrid
    SearchBench bench;
    const auto& engine = *bench.engine;

    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 1).Days(), DateTime::FromParts(2010, 4, 4).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 4).Days(), DateTime::FromParts(1899, 12, 30, 18, 5).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 7).Days(), DateTime::FromParts(2010, 4, 4, 18, 5, 59).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 9).Days(), 0);
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, -1).Days(), 0);
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(project / "missing.wav", 7).Days(), 0);
    // A wildcard takes the first entry that fits; a name is searched by the same rules.
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(project / "t*.WAV", 7).Days(),
                     DateTime::FromParts(2010, 4, 4, 18, 5, 59).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(project / "x*.wav", 7).Days(), 0);
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(project / "TAKE.WAV", 7).Days(),
                     DateTime::FromParts(2010, 4, 4, 18, 5, 59).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 2).Days(), DateTime::FromParts(2010, 4, 4).Days());
}

} // namespace
