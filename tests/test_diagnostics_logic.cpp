// The adapter-log decoder, the values shown for an OBD snapshot and the
// assessment of battery readings and snapshots.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Diagnostics/DiagnosticAssessment.h"
#include "Services/Diagnostics/ELM327.h"
#include "Services/Diagnostics/ObdDisplayValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace dulvo;

namespace {

// ---------------------------------------------------------------- requests

TEST(ELM327Requests, TableInListOrderWithExactRawValues)
{
    // The list order is part of the contract here: the label checks below use positions in it, so
    // 010C at index 3 must go with "Engine RPM".
    const auto all = ELM327::allCases();
    ASSERT_EQ(all.size(), 12u);
    QStringList raws, labels;
    for (ELM327::PID p : all) {
        raws << ELM327::rawValue(p);
        labels << ELM327::label(p);
    }
    EXPECT_EQ(raws, QStringList({"0100", "0101", "0104", "010C", "010D", "0105", "010F", "0111",
                                 "0133", "0142", "0902", "03"}));
    EXPECT_EQ(labels.at(3), "Engine RPM");
    EXPECT_EQ(labels.at(4), "Vehicle speed");
    EXPECT_EQ(labels.at(11), "Stored DTCs");
    EXPECT_EQ(ELM327::pidFromRawValue("010C"), ELM327::PID::rpm);
    // The lookup is case-sensitive: the raw value has a capital C, and no folding is done.
    EXPECT_FALSE(ELM327::pidFromRawValue("010c"));
    EXPECT_FALSE(ELM327::pidFromRawValue(""));
}

// ---------------------------------------------------------------- decoder

struct LogCase {
    const char *name;
    // Read as UTF-8, since one row holds full-width and Arabic-Indic digits that must not pass for
    // hex.
    const char *log;
    // An empty optional means the log holds no usable answer for that value, which differs from an
    // answer of zero.
    std::optional<double> rpm;
    std::optional<double> speed;
    std::optional<double> coolant;
    std::optional<double> voltage;
    const char *vin; // "" for none
    bool hasCodes;   // a mode-03 answer was read
    // Expected in log order. An empty list has two meanings, told apart by hasCodes: the car
    // answered that it has no codes, or it gave no complete answer.
    QStringList codes;
};

// The same VIN that the multi-frame rows below spell in hex, from 31 44 34 ("1D4") to 33 34 35 36
// ("3456").
const QString kVin = QStringLiteral("1D4GP00R55M123456");

// Logs as ELM327-type adapters print them ("\r" line ends, ">" prompts).
const LogCase kLogs[] = {
    {"echo on, banner, AT replies, searching",
     "ATZ\r\r\rELM327 v1.5\r\r>ATE1\rOK\r\r>ATSP0\rOK\r\r>0100\rSEARCHING...\r41 00 BE 3F A8 13 \r\r>"
     "010C\r41 0C 1A F8 \r\r>",
     1726, {}, {}, {}, "", false, {}},
    {"echo off", "41 0C 0B B8 \r\r>41 0D 43 \r\r>", 750, 67, {}, {}, "", false, {}},
    {"NO DATA answers give nothing", "0142\rNO DATA\r\r>010C\rNO DATA\r\r>0105\r41 05 7B\r\r>", {}, {},
     83, {}, "", false, {}},
    {"status words in any case", "searching...\r41 0d 32\rstopped\rCAN ERROR\rBUS INIT: ...OK\r>", {}, 50,
     {}, {}, "", false, {}},
    {"11-bit headers with padding", "7E8 04 41 0C 1A F8 AA AA AA\r7E8 03 41 0D 32 AA AA AA AA\r", 1726, 50,
     {}, {}, "", false, {}},
    {"11-bit header then length byte", "7E8 03 41 0D 32\r", {}, 50, {}, {}, "", false, {}},
    {"29-bit headers, spaced and compact", "18 DA F1 10 03 41 0D 32\r18DAF11004410C1AF8\r", 1726, 50, {},
     {}, "", false, {}},
    {"compact frames without spaces", "7E8064100BE3FA813\r7E804410C1AF8\r4105 7B\r41421F40\r", 1726, {},
     83, 8.0, "", false, {}},
    {"CAN formatting off, no header", "03 41 0D 32 00 00 00 00\r", {}, 50, {}, {}, "", false, {}},
    {"lower case", "41 0c 1a f8\r41 42 31 2c\r", 1726, {}, {}, 12.588, "", false, {}},
    {"multi-frame VIN, headers off",
     "0902\r014\r0: 49 02 01 31 44 34\r1: 47 50 30 30 52 35 35\r2: 4D 31 32 33 34 35 36\r\r>", {}, {}, {},
     {}, "1D4GP00R55M123456", false, {}},
    {"multi-frame VIN, headers off, no spaces",
     "014\r0:490201314434\r1:47503030523535\r2:4D313233343536\r", {}, {}, {}, {}, "1D4GP00R55M123456",
     false, {}},
    {"multi-frame VIN, headers on",
     "7E8 10 14 49 02 01 31 44 34\r7E8 21 47 50 30 30 52 35 35\r7E8 22 4D 31 32 33 34 35 36\r", {}, {},
     {}, {}, "1D4GP00R55M123456", false, {}},
    {"VIN on an older protocol",
     "49 02 01 00 00 00 31\r49 02 02 44 34 47 50\r49 02 03 30 30 52 35\r49 02 04 35 4D 31 32\r"
     "49 02 05 33 34 35 36\r",
     {}, {}, {}, {}, "1D4GP00R55M123456", false, {}},
    {"VIN with a C (0x43) is no trouble code",
     "014\r0: 49 02 01 31 43 34\r1: 52 4A 46 41 47 35 46\r2: 43 31 32 33 34 35 36\r", {}, {}, {}, {},
     "1C4RJFAG5FC123456", false, {}},
    {"VIN answer cut short gives none", "014\r0: 49 02 01 31 44 34\r1: 47 50 30 30 52 35 35\r\r>", {}, {},
     {}, {}, "", false, {}},
    {"mode 03 on CAN, no code", "03\r43 00 \r\r>", {}, {}, {}, {}, "", true, {}},
    {"mode 03 on CAN, one code", "03\r43 01 01 33 \r\r>", {}, {}, {}, {}, "", true, {"P0133"}},
    {"mode 03 on CAN, two codes", "43 02 01 33 01 71\r", {}, {}, {}, {}, "", true, {"P0133", "P0171"}},
    {"mode 03 on CAN, four codes, headers off", "03\r00A\r0: 43 04 01 33 01 71\r1: 03 00 C1 00 00 00 00\r",
     {}, {}, {}, {}, "", true, {"P0133", "P0171", "P0300", "U0100"}},
    {"mode 03 on CAN, four codes, headers on", "7E8 10 0A 43 04 01 33 01 71\r7E8 21 03 00 C1 00 00 00 00\r",
     {}, {}, {}, {}, "", true, {"P0133", "P0171", "P0300", "U0100"}},
    {"mode 03 from two control units, log order", "7E8 04 43 01 01 33\r7E9 04 43 01 C1 00\r", {}, {}, {},
     {}, "", true, {"P0133", "U0100"}},
    {"mode 03 on an older protocol, no code", "43 00 00 00 00 00 00\r", {}, {}, {}, {}, "", true, {}},
    {"mode 03 on an older protocol, one code", "43 01 33 00 00 00 00\r", {}, {}, {}, {}, "", true, {"P0133"}},
    {"mode 03 on an older protocol, two codes", "43 01 33 01 71 00 00\r", {}, {}, {}, {}, "", true,
     {"P0133", "P0171"}},
    {"mode 03 on an older protocol, four codes", "43 01 33 01 71 03 00\r43 C1 00 00 00 00 00\r", {}, {}, {},
     {}, "", true, {"P0133", "P0171", "P0300", "U0100"}},
    {"0x43 as a data byte", "41 05 43\r41 0D 43\r", {}, 67, 27, {}, "", false, {}},
    {"0x43 data byte, then a real answer", "41 0D 43\r43 01 33 00 00 00 00\r", {}, 67, {}, {}, "", true,
     {"P0133"}},
    {"timestamps and direction markers",
     "12:00:01.123 > 010C\r12:00:01.180 < 41 0C 1A F8\r[2024-03-01 12:00:02] 41 0D 32\r"
     "2024-03-01 12:00:02.5 RX: 41 05 7B\r[12:00:03 PM] TX: 0142\r12:00 41 42 31 2C\r",
     1726, 50, 83, 12.588, "", false, {}},
    {"a short answer borrows nothing", "41 0C 1A\r41 0D 32\r41 0C 0B B8\r", {}, 50, {}, {}, "", false, {}},
    {"the first answer counts", "41 0D 32\r41 0D 64\r", {}, 50, {}, {}, "", false, {}},
    {"negative answers and echoes", "7F 01 12\r010C\r01 0C\r0100\r", {}, {}, {}, {}, "", false, {}},
    {"an echoed request is no answer, whatever its second byte",
     ">0143\rNO DATA\r\r>01 43\rNO DATA\r\r0143\r01 44\r>0949\r>09 4A 4B\r>03\r>0A\r", {}, {}, {}, {}, "",
     false, {}},
    {"a stored-code answer cut short gives nothing", "43 02 01 33 03\r43 02 01 33\r43 01 33\r43\r", {}, {}, {},
     {}, "", false, {}},
    {"only answer headers are headers",
     "ABC 04 43 01 01 33\r123 03 41 0D 32\rABC0443010133\r7DF 02 01 0C\r18 DB 33 F1 04 41 0C 1A F8\r"
     "18 DA 10 F1 04 41 0C 1A F8\r18DA10F104410C1AF8\r",
     {}, {}, {}, {}, "", false, {}},
    {"hex digits are ASCII only",
     "\xef\xbc\x94\xef\xbc\x91 \xef\xbc\x90\xef\xbc\xa3 1A F8\r41 0D \xd9\xa3\xd9\xa2\r", {}, {}, {}, {},
     "", false, {}},
    {"empty log", "", {}, {}, {}, {}, "", false, {}},
};

// Runs the test below once for each row of kLogs, so a new adapter format needs a new row and no
// new code.
class DecoderTable : public ::testing::TestWithParam<LogCase> {};

TEST_P(DecoderTable, DecodesAsTheCarReported)
{
    const LogCase &c = GetParam();
    // One pass fills all fields. The rows make it strip prompts, timestamps, headers and length
    // bytes first: in 7E8 04 41 0C 1A F8 AA AA AA the 7E8 is the header, 04 the length, 41 0C the
    // answer to 010C, 1A F8 the data and AA padding.
    const ObdLogValues v = ELM327Parser::decode(QString::fromUtf8(c.log));
    // Two data bytes in quarter turns: 1A F8 is 6904, and 6904 / 4 is 1726.
    EXPECT_EQ(v.rpm, c.rpm);
    EXPECT_EQ(v.vehicleSpeedKPH, c.speed);
    // One byte with an offset of 40: 7B is 123, which gives 83.
    EXPECT_EQ(v.coolantTemperatureC, c.coolant);
    // Two bytes in thousandths of a volt: 31 2C is 12588, so 12.588, and 1F 40 is 8000, so 8.0.
    EXPECT_EQ(v.controlModuleVoltage, c.voltage);
    // A VIN split over frames counts only when whole. The length 014 is 20 bytes: 49 02 01 and 17
    // characters. The row cut short after the second frame therefore gives no VIN, not a partial
    // one.
    EXPECT_EQ(v.vin, QString::fromLatin1(c.vin));
    // Set by a complete mode-03 answer, even one without codes. Neither 0x43 as a data byte (41 0D
    // 43 is speed 67) nor an echoed request such as 01 43 may set it, because a mode-03 answer
    // replaces the codes typed by the user.
    EXPECT_EQ(v.hasTroubleCodeAnswer, c.hasCodes);
    // Two layouts have to be told apart. On CAN a count follows 43, so 43 01 01 33 is one code,
    // P0133. Older protocols send three pairs without a count, so 43 01 33 00 00 00 00 is also
    // P0133, with 00 00 as filler. An answer with fewer bytes than its layout needs gives no codes
    // at all, not the ones that did arrive.
    EXPECT_EQ(v.dtcCodes, c.codes);
    // The single-value operations agree with the one-pass decode.
    const QString log = QString::fromUtf8(c.log);
    EXPECT_EQ(ELM327Parser::rpm(log), c.rpm);
    EXPECT_EQ(ELM327Parser::dtcCodes(log), c.codes);
    // vin() returns an optional where decode() uses an empty string, so the two are brought to one
    // form before comparing.
    EXPECT_EQ(ELM327Parser::vin(log).value_or(QString()), QString::fromLatin1(c.vin));
}

INSTANTIATE_TEST_SUITE_P(AdapterLogs, DecoderTable, ::testing::ValuesIn(kLogs),
                         [](const ::testing::TestParamInfo<LogCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and the row names hold spaces and commas. The index counts
                             // from zero, so a row inserted in the middle renames the cases after
                             // it.
                             return "case" + std::to_string(info.index);
                         });

TEST(Decoder, StandardPidFormulas)
{
    // Each log here is a single line without a line end, so the last line must be decoded even
    // when nothing closes it.
    auto one = [](const char *log) { return ELM327Parser::decode(QString::fromLatin1(log)); };
    EXPECT_EQ(one("41 0C 1A F8").rpm, 1726.0);
    // An odd raw value, 3001, shows that the quarter is kept: 750.25, not 750.
    EXPECT_EQ(one("41 0C 0B B9").rpm, 750.25);
    EXPECT_EQ(one("41 0C FF FF").rpm, 16383.75);
    EXPECT_EQ(one("41 42 31 2C").controlModuleVoltage, 12.588);
    EXPECT_EQ(one("41 42 37 6E").controlModuleVoltage, 14.190);
    // The two ends of the byte range give -40 and 215, so the offset has to be applied in a signed
    // or floating type.
    EXPECT_EQ(one("41 05 00").coolantTemperatureC, -40.0);
    EXPECT_EQ(one("41 05 FF").coolantTemperatureC, 215.0);
    EXPECT_EQ(one("41 0F 3C").intakeTemperatureC, 20.0);
    // A share of 255, not 256: 128 * 100 / 255 is 50.196..., and FF gives exactly 100. EXPECT_EQ
    // on doubles is exact, so reordering the multiplication and division may break this line.
    EXPECT_EQ(one("41 04 80").engineLoadPercent, 50.19607843137255);
    EXPECT_EQ(one("41 04 FF").engineLoadPercent, 100.0);
    EXPECT_EQ(one("41 11 00").throttlePositionPercent, 0.0);
    EXPECT_EQ(one("41 11 FF").throttlePositionPercent, 100.0);
    EXPECT_EQ(one("41 0D FF").vehicleSpeedKPH, 255.0);
    // Taken as it is, without scale or offset: 0x65 is 101.
    EXPECT_EQ(one("41 33 65").barometricPressureKPA, 101.0);
    // A request answered without data gives no value.
    EXPECT_FALSE(one("41 0C").rpm);
    EXPECT_FALSE(one("41 05").coolantTemperatureC);
    // An answer without data bytes gives no payload, so callers need not tell an empty payload
    // from a missing one.
    EXPECT_FALSE(ELM327Parser::payloadBytes(u"41 0C", 0x41, 0x0C));
    // The payload ends with its own line; the 41 0D 32 that follows is not added to it.
    EXPECT_EQ(ELM327Parser::payloadBytes(u"41 0C 1A F8\r41 0D 32", 0x41, 0x0C), (ObdBytes{0x1A, 0xF8}));
}

TEST(Decoder, TroubleCodeText)
{
    // The top two bits of the first byte pick the letter (P, C, B, U), the next two the first
    // digit, and the other twelve bits are three hex digits. For C1 00, binary 11 gives U, 00
    // gives 0 and the rest is 100, so U0100. For 9F FF, binary 10 gives B, 01 gives 1 and the rest
    // is FFF.
    EXPECT_EQ(ELM327Parser::formatDTC(0x01, 0x33), "P0133");
    EXPECT_EQ(ELM327Parser::formatDTC(0xC1, 0x00), "U0100");
    EXPECT_EQ(ELM327Parser::formatDTC(0x0A, 0x0F), "P0A0F");
    EXPECT_EQ(ELM327Parser::formatDTC(0x41, 0x23), "C0123");
    EXPECT_EQ(ELM327Parser::formatDTC(0x9F, 0xFF), "B1FFF");
}

TEST(Decoder, ByteStreamHoldsOnlyAnswers)
{
    // Status words contain letters that are also hex digits, such as the EA in SEARCHING, so a
    // line is judged as a whole and not searched for digit pairs.
    EXPECT_EQ(ELM327Parser::bytes(u"SEARCHING...\r41 0D 32\r>"), (ObdBytes{0x41, 0x0D, 0x32}));
    // The header 7E8, the length byte 03 and the echoed request 010C all go; what stays begins
    // with the answer's own mode byte.
    EXPECT_EQ(ELM327Parser::bytes(u"7E8 03 41 0D 32\r010C\rOK\r"), (ObdBytes{0x41, 0x0D, 0x32}));
    // 12345 consists of hex digits alone, yet it is no answer and adds no bytes.
    EXPECT_TRUE(ELM327Parser::bytes(u"NO DATA\rSTOPPED\r12345\r").empty());
}

TEST(Decoder, ReadsABoundedPrefixOfWholeLines)
{
    // A real answer behind a huge paste is not looked for.
    QString log(ELM327Parser::kDecodedPrefix, QLatin1Char('x'));
    // The filler takes up the whole prefix, so this answer begins just past the bound.
    log += QStringLiteral("\r41 0C 1A F8\r");
    EXPECT_FALSE(ELM327Parser::decode(log).rpm);
    // An answer within the prefix is read, and a line cut by the bound is dropped.
    QString cut = QStringLiteral("41 0D 32\r");
    // After this the text is three characters short of the bound, so just "41 " of the next answer
    // falls inside it. If the parser took a cut line for a whole one, a value could be read from
    // half its digits.
    cut += QString(ELM327Parser::kDecodedPrefix - cut.size() - 3, QLatin1Char(' '));
    cut += QStringLiteral("41 0C 1A F8\r");
    const ObdLogValues v = ELM327Parser::decode(cut);
    EXPECT_EQ(v.vehicleSpeedKPH, 50.0);
    EXPECT_FALSE(v.rpm);
}

// ---------------------------------------------------------------- display values

class DisplayValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache of decoded logs outlives a single test, so it is emptied to keep results of
        // earlier tests out of this one.
        clearDecodedLogCache();
        session = std::make_unique<OBDSession>(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 40000,
                                               OBDAdapterType::elm327, OBDConnectionType::usb, QString());
    }
    // GoogleTest builds a new fixture for each test, so stored fields and the log start fresh
    // every time.
    std::unique_ptr<OBDSession> session;
};

TEST_F(DisplayValues, EmptyLogShowsTheStoredFields)
{
    session->setRpm(900);
    session->setControlModuleVoltage(12.4);
    session->setVin("WVWZZZ1JZXW000001");
    session->setDtcCodes({"P0300"});
    const ObdDisplayValues v = obdDisplayValues(*session);
    EXPECT_EQ(v.rpm, 900.0);
    EXPECT_EQ(v.controlModuleVoltage, 12.4);
    // Set neither in the log nor in the stored fields, so it stays without a value and does not
    // turn into 0.
    EXPECT_FALSE(v.coolantTemperatureC);
    EXPECT_EQ(v.vin, "WVWZZZ1JZXW000001");
    EXPECT_EQ(v.dtcCodes, QStringList{"P0300"});
}

TEST_F(DisplayValues, TheLogWinsWhereItHoldsTheValue)
{
    session->setRpm(900);
    session->setCoolantTemperatureC(20);
    session->setRawLog("41 0C 0B B8\r41 05\r");
    // 0B B8 is 3000, and 3000 / 4 is 750, which wins over the stored 900.
    EXPECT_EQ(obdDisplayValues(*session).rpm, 750.0);
    EXPECT_EQ(obdDisplayValues(*session).coolantTemperatureC, 20.0); // no data byte: stored value
    session->setRawLog("41 05 7B");
    EXPECT_EQ(obdDisplayValues(*session).coolantTemperatureC, 83.0); // the changed log is decoded again
    // The new log has no engine speed, so the stored 900 shows again: reading the earlier log did
    // not write its 750 into the session.
    EXPECT_EQ(obdDisplayValues(*session).rpm, 900.0);
}

TEST_F(DisplayValues, TypedCodesStayUnlessTheLogHoldsAModeThreeAnswer)
{
    session->setDtcCodes({"P0171"});
    // Both lines hold values but no mode-03 answer; in the second, 43 is the speed byte. The typed
    // codes must survive such a log.
    session->setRawLog("41 0C 0B B8\r41 0D 43\r");
    EXPECT_EQ(obdDisplayDTCCodes(*session), QStringList{"P0171"});
    session->setRawLog("\r\n");
    EXPECT_EQ(obdDisplayDTCCodes(*session), QStringList{"P0171"});
    session->setRawLog(">0143\rNO DATA\r\r>"); // an echoed request, not an empty mode-03 answer
    EXPECT_EQ(obdDisplayDTCCodes(*session), QStringList{"P0171"});
    // A real answer with a count of zero. It replaces the typed P0171 with an empty list, since
    // the car itself reported no codes.
    session->setRawLog("03\r43 00\r");
    EXPECT_TRUE(obdDisplayDTCCodes(*session).isEmpty());
    session->setRawLog("03\r43 01 01 33\r");
    EXPECT_EQ(obdDisplayDTCCodes(*session), QStringList{"P0133"});
}

TEST_F(DisplayValues, NonFiniteStoredNumbersAreNoValue)
{
    // NaN and infinity can sit in the stored fields, so the filter has to work when values are
    // read for display, not just when logs are decoded.
    session->setRpm(std::numeric_limits<double>::quiet_NaN());
    session->setControlModuleVoltage(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(obdDisplayValues(*session).rpm);
    EXPECT_FALSE(obdDisplayValues(*session).controlModuleVoltage);
}

TEST_F(DisplayValues, VinFromTheLogOrTheStoredField)
{
    session->setVin("");
    session->setRawLog("41 0C 0B B8");
    // With no VIN in the log or the field the result is an empty string, not an error.
    EXPECT_EQ(obdDisplayVIN(*session), "");
    session->setVin("STORED");
    EXPECT_EQ(obdDisplayVIN(*session), "STORED");
    // 10 14 opens a message of 0x014 = 20 bytes, and 21 and 22 number the frames that continue it.
    // Joined, they hold a full VIN, which takes precedence over "STORED".
    session->setRawLog("7E8 10 14 49 02 01 31 44 34\r7E8 21 47 50 30 30 52 35 35\r7E8 22 4D 31 32 33 34 35 36\r");
    EXPECT_EQ(obdDisplayVIN(*session), kVin);
}

TEST_F(DisplayValues, CacheFollowsTheLogOfEachSnapshot)
{
    // A second snapshot with its own log; reading one after the other must not hand out the wrong
    // decoded result.
    OBDSession other(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 1, OBDAdapterType::elm327,
                     OBDConnectionType::usb, QString());
    session->setRawLog("41 0D 32");
    other.setRawLog("41 0D 64");
    EXPECT_EQ(obdDisplayValues(*session).vehicleSpeedKPH, 50.0);
    EXPECT_EQ(obdDisplayValues(other).vehicleSpeedKPH, 100.0);
    const auto first = decodedLog(*session);
    EXPECT_EQ(decodedLog(*session), first); // unchanged log: the same decoded result
    // Same length as the log before, with only the last digit changed, so a cache that compared
    // lengths would still show 50. 0x33 is 51.
    session->setRawLog(QStringLiteral("41 0D ") + QStringLiteral("33"));
    EXPECT_NE(decodedLog(*session), first);
    EXPECT_EQ(obdDisplayValues(*session).vehicleSpeedKPH, 51.0);
}

// ---------------------------------------------------------------- assessment

class Assessment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts contain formatted numbers such as 12.30 and 1,201, so the locale is
        // fixed rather than taken from the machine.
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        clearDecodedLogCache();
    }
    // The locale set above is shared by the whole process; without the reset it would leak into
    // later tests.
    void TearDown() override { Clock::reset(); }

    // The fixture keeps ownership and hands out a plain pointer. It stays valid until the test
    // ends, because growing the vector moves the unique_ptrs and not the readings they own.
    DiagnosticReading *battery(std::optional<double> value, std::optional<DiagnosticCondition> condition)
    {
        readings.push_back(std::make_unique<DiagnosticReading>(
            QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 0, DiagnosticReadingKind::batteryVoltage,
            DiagnosticComponent::battery, value, DiagnosticUnit::volts, condition, DiagnosticStatus::notChecked,
            QString(), std::nullopt, QString(), std::nullopt));
        return readings.back().get();
    }
    // Starts without log or measured values, so each test sets just what it wants assessed. Owned
    // by the fixture in the same way as the readings.
    OBDSession *snapshot()
    {
        sessions.push_back(std::make_unique<OBDSession>(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 0,
                                                        OBDAdapterType::elm327, OBDConnectionType::usb,
                                                        QString()));
        return sessions.back().get();
    }
    DiagnosticFinding only(const DiagnosticAssessment &a)
    {
        // Must be an EXPECT, since ASSERT cannot be used in a function that returns a value. The
        // check on the next line then keeps front() off an empty list, and the caller's comparison
        // runs against a default finding.
        EXPECT_EQ(a.findings.size(), 1u);
        return a.findings.empty() ? DiagnosticFinding{} : a.findings.front();
    }
    DiagnosticFinding batteryFinding(double v, std::optional<DiagnosticCondition> c)
    {
        // Passes just the new reading, though the fixture still holds earlier ones, so the rows of
        // a table do not influence each other.
        return only(DiagnosticAssessmentEngine::assessBattery({battery(v, c)}));
    }
    // The related snapshots matter for repeated trouble codes; tests of other findings leave them
    // out.
    DiagnosticAssessment obd(OBDSession *s, std::vector<OBDSession *> related = {})
    {
        return DiagnosticAssessmentEngine::assessOBD(*s, related);
    }

    std::vector<std::unique_ptr<DiagnosticReading>> readings;
    std::vector<std::unique_ptr<OBDSession>> sessions;
};

using L = DiagnosticAssessmentLevel;
using C = DiagnosticCondition;

struct Boundary {
    double value;
    // No condition, unspecified and engineOff are all judged as a resting battery.
    std::optional<C> condition;
    L level;
    const char *text;
};

TEST_F(Assessment, BatteryThresholdsAtEveryBoundary)
{
    // Rows sit on both sides of each limit. Resting: 12.0, 12.3 and 12.6 each belong to the better
    // band above them. Cranking: the same holds for 9.6 and 10.0. Charging, with engineRunning or
    // loadOn: 13.2 and 13.8 belong to the band above, while 14.7 and 15.0 still belong to the band
    // below, so 15.00 V is watch and 15.01 V critical.
    const Boundary cases[] = {
        {11.99, std::nullopt, L::critical, "Resting battery voltage is very low (11.99 V)."},
        {12.0, C::unspecified, L::warning, "Resting battery voltage is low (12.00 V)."},
        {12.29, C::engineOff, L::warning, "Resting battery voltage is low (12.29 V)."},
        {12.3, C::engineOff, L::watch, "Resting battery voltage is acceptable but not full (12.30 V)."},
        {12.59, C::engineOff, L::watch, "Resting battery voltage is acceptable but not full (12.59 V)."},
        {12.6, C::engineOff, L::ok, "Resting battery voltage is healthy (12.60 V)."},
        {9.59, C::cranking, L::warning, "Cranking voltage drops low (9.59 V)."},
        {9.6, C::cranking, L::watch, "Cranking voltage is borderline (9.60 V)."},
        {9.99, C::cranking, L::watch, "Cranking voltage is borderline (9.99 V)."},
        {10.0, C::cranking, L::ok, "Cranking voltage is acceptable (10.00 V)."},
        {13.19, C::engineRunning, L::warning, "Engine Running: charging voltage is low (13.19 V)."},
        {13.2, C::engineRunning, L::watch, "Engine Running: charging voltage is slightly low (13.20 V)."},
        {13.79, C::loadOn, L::watch, "Load On: charging voltage is slightly low (13.79 V)."},
        {13.8, C::engineRunning, L::ok, "Engine Running: charging voltage is normal (13.80 V)."},
        {14.7, C::loadOn, L::ok, "Load On: charging voltage is normal (14.70 V)."},
        {14.71, C::engineRunning, L::watch, "Engine Running: charging voltage is high-normal (14.71 V)."},
        {15.0, C::engineRunning, L::watch, "Engine Running: charging voltage is high-normal (15.00 V)."},
        {15.01, C::loadOn, L::critical, "Load On: possible overcharging (15.01 V)."},
    };
    for (const Boundary &b : cases) {
        // Adds the row's text to the failure message, which otherwise would not say which row
        // failed.
        SCOPED_TRACE(b.text);
        const DiagnosticFinding f = batteryFinding(b.value, b.condition);
        EXPECT_EQ(f.level, b.level);
        EXPECT_EQ(f.text, QString::fromUtf8(b.text));
    }
}

TEST_F(Assessment, BatteryWithoutUsableReadingsIsUnknown)
{
    EXPECT_EQ(DiagnosticAssessmentEngine::assessBattery({}), DiagnosticAssessment::unknown());
    // None of the four can be judged: one has no value, two have conditions without battery
    // limits, and one is NaN. NaN needs its own check, because every < or > on it is false and it
    // would fall through to whichever band comes last.
    const auto a = DiagnosticAssessmentEngine::assessBattery(
        {battery(std::nullopt, C::engineOff), battery(12.5, C::acOn), battery(12.5, C::acOff),
         battery(std::numeric_limits<double>::quiet_NaN(), C::engineOff)});
    EXPECT_EQ(a, DiagnosticAssessment::unknown());
    EXPECT_EQ(a.summary, "No assessment available");
    // An unknown assessment still carries one finding with a text, so a caller can show
    // findings.front() here as well.
    EXPECT_EQ(a.findings.front().text, "Not enough data to assess this reading.");
}

TEST_F(Assessment, EveryBatteryReadingAddsItsOwnFindingAndTheWorstCounts)
{
    const auto a = DiagnosticAssessmentEngine::assessBattery(
        {battery(12.4, std::nullopt), battery(14.1, C::engineRunning)});
    // An ASSERT, because the lines below index into the list. Findings keep the order of the
    // readings and are not sorted by level.
    ASSERT_EQ(a.findings.size(), 2u);
    EXPECT_EQ(a.findings[0], (DiagnosticFinding{L::watch, "Resting battery voltage is acceptable but not full (12.40 V)."}));
    EXPECT_EQ(a.findings[1], (DiagnosticFinding{L::ok, "Engine Running: charging voltage is normal (14.10 V)."}));
    // The worst finding sets the overall level: watch outranks ok.
    EXPECT_EQ(a.level, L::watch);
    EXPECT_EQ(a.summary, "Worth watching");
    // The id is the level's raw number, a dash and the text. Warning is 3, so changing the numbers
    // of the levels changes the ids too.
    EXPECT_EQ(DiagnosticFinding({L::warning, "Cranking voltage drops low (9.42 V)."}).id(),
              "3-Cranking voltage drops low (9.42 V).");
}

TEST_F(Assessment, LevelsAndSummaries)
{
    // Critical, 4, is the highest raw value; 5 and -1 lie outside the range and give no level
    // instead of being cast blindly.
    EXPECT_EQ(assessmentLevelFromRaw(4), L::critical);
    EXPECT_FALSE(assessmentLevelFromRaw(5));
    EXPECT_FALSE(assessmentLevelFromRaw(-1));
    // Choosing the worst finding depends on this order. Unknown sits lowest, so it cannot hide a
    // real result.
    EXPECT_LT(L::unknown, L::ok);
    EXPECT_LT(L::warning, L::critical);
    EXPECT_EQ(summary(L::ok), "Readings look normal");
    EXPECT_EQ(summary(L::warning), "Needs attention");
    EXPECT_EQ(summary(L::critical), "Act soon");
}

TEST_F(Assessment, ModuleVoltageRestingOrRunningByEngineSpeed)
{
    struct Case {
        double volts;
        std::optional<double> rpm;
        L level;
        const char *text;
    };
    // The engine counts as running above 400 rpm. The first three rows share 12.2 V to show the
    // switch: at 400 rpm or without an engine speed it is a resting voltage, at 401 rpm a charging
    // voltage. Both are warnings here, so the text is what tells the two paths apart.
    const Case cases[] = {
        {12.2, 400, L::warning, "Resting battery voltage is low (12.20 V)."},
        {12.2, std::nullopt, L::warning, "Resting battery voltage is low (12.20 V)."},
        {12.2, 401, L::warning, "Charging voltage is low while running (12.20 V)."},
        {13.2, 800, L::watch, "Charging voltage is slightly low while running (13.20 V)."},
        {13.8, 800, L::ok, "Charging voltage is normal (13.80 V)."},
        {14.7, 800, L::ok, "Charging voltage is normal (14.70 V)."},
        {15.0, 800, L::watch, "Charging voltage is high-normal (15.00 V)."},
        {15.01, 800, L::critical, "Charging voltage is too high (15.01 V)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        OBDSession *s = snapshot();
        s->setControlModuleVoltage(c.volts);
        s->setRpm(c.rpm);
        s->setVehicleSpeedKPH(60); // keeps the engine-speed finding out of the way
        const auto a = obd(s);
        ASSERT_FALSE(a.findings.empty());
        // Looks at the first finding alone, so the voltage finding has to stay ahead of others the
        // engine speed may add.
        EXPECT_EQ(a.findings.front(), (DiagnosticFinding{c.level, QString::fromUtf8(c.text)}));
    }
}

TEST_F(Assessment, CoolantEngineSpeedAndLoadBoundaries)
{
    struct Case {
        std::optional<double> coolant, rpm, speed, load;
        L level;
        const char *text;
    };
    // The level comes from the exact value, the text from the rounded one: 114.9 prints as 115 C
    // but is a warning, while 115 is critical; 80.4 prints as 80% but is watch, while 80 is ok.
    // Without a speed the car counts as standing, so 1201 rpm is too high for idle; at speed 2
    // even 1500 rpm is just plausible.
    const Case cases[] = {
        {115, {}, {}, {}, L::critical, "Coolant temperature is critical (115 C)."},
        {114.9, {}, {}, {}, L::warning, "Coolant temperature is high (115 C)."},
        {110, {}, {}, {}, L::warning, "Coolant temperature is high (110 C)."},
        {109.9, {}, {}, {}, L::ok, "Coolant temperature is in normal operating range (110 C)."},
        {75, {}, {}, {}, L::ok, "Coolant temperature is in normal operating range (75 C)."},
        {74.9, {}, {}, {}, L::ok, "Coolant is still warming up (75 C); this is normal after a cold start."},
        {50, {}, {}, {}, L::ok, "Coolant is still warming up (50 C); this is normal after a cold start."},
        {49, {}, {}, {}, L::ok, "Coolant is cold (49 C); assess temperature again once the engine has warmed up."},
        {{}, 1201, {}, {}, L::watch, "RPM is high for a stationary idle check (1,201 rpm)."},
        {{}, 1200, 1.9, {}, L::ok, "RPM reading is present and plausible (1,200 rpm)."},
        {{}, 1000, {}, {}, L::ok, "Idle RPM is in a typical range (1,000 rpm)."},
        {{}, 650, {}, {}, L::ok, "Idle RPM is in a typical range (650 rpm)."},
        {{}, 649, {}, {}, L::ok, "RPM reading is present and plausible (649 rpm)."},
        {{}, 1500, 2, {}, L::ok, "RPM reading is present and plausible (1,500 rpm)."},
        {{}, {}, {}, 80, L::ok, "Engine load reading is plausible (80%)."},
        {{}, {}, {}, 80.4, L::watch, "Engine load is high for this snapshot (80%)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new snapshot per row, so no value from the row before can add a second finding and
        // fail only().
        OBDSession *s = snapshot();
        s->setCoolantTemperatureC(c.coolant);
        s->setRpm(c.rpm);
        s->setVehicleSpeedKPH(c.speed);
        s->setEngineLoadPercent(c.load);
        const auto a = obd(s);
        EXPECT_EQ(only(a), (DiagnosticFinding{c.level, QString::fromUtf8(c.text)}));
        EXPECT_EQ(a.level, c.level);
    }
    OBDSession *stopped = snapshot();
    // Zero rpm is a stopped engine, not a low idle, so it gives no finding and the result is
    // unknown.
    stopped->setRpm(0);
    EXPECT_EQ(obd(stopped), DiagnosticAssessment::unknown());
}

TEST_F(Assessment, VinStatusComparedExactly)
{
    OBDSession *s = snapshot();
    s->setVinMatchStatus("mismatch");
    EXPECT_EQ(only(obd(s)), (DiagnosticFinding{L::critical, "VIN mismatch: this OBD snapshot may belong to another vehicle."}));
    EXPECT_EQ(obd(s).summary, "Act soon");
    s->setVinMatchStatus("matched");
    EXPECT_EQ(only(obd(s)), (DiagnosticFinding{L::ok, "VIN matched with the selected vehicle."}));
    // The capital M makes this neither of the two known statuses. It adds no finding, so it counts
    // neither as a match nor as a mismatch.
    s->setVinMatchStatus("Mismatch");
    EXPECT_EQ(obd(s), DiagnosticAssessment::unknown());
}

TEST_F(Assessment, TroubleCodesOnceOrRepeated)
{
    OBDSession *s = snapshot();
    OBDSession *older = snapshot();
    OBDSession *other = snapshot();
    s->setDtcCodes({"P0133", "P0171"});
    older->setDtcCodes({"P0300"});
    // The list of related snapshots contains s itself. Its own codes must not count as a repeat,
    // or P0133 and P0171 would both be reported as repeated here.
    EXPECT_EQ(only(obd(s, {s, older})),
              (DiagnosticFinding{L::watch, "Stored DTC observed once: P0133, P0171. Clear codes and recheck "
                                           "before treating it as active."}));
    other->setRawLog("03\r43 01 01 71\r"); // its codes come from its log
    // P0171 is now in s, typed, and in other, read from 43 01 01 71, so codes from either source
    // are compared with each other.
    const auto a = obd(s, {s, older, other});
    // The repeat replaces the "observed once" finding instead of joining it, and names P0171
    // alone; P0133 occurs in one snapshot and is left out.
    EXPECT_EQ(only(a), (DiagnosticFinding{L::warning, "DTC repeated across snapshots: P0171."}));
    EXPECT_EQ(a.summary, "Needs attention");
}

TEST_F(Assessment, ALogWithoutCodesReadsAsNoStoredCodes)
{
    OBDSession *s = snapshot();
    // The car answered with a count of zero codes, which is reported as a finding of its own and
    // not as missing data.
    s->setRawLog("03\r43 00\r");
    const auto a = obd(s);
    EXPECT_EQ(only(a), (DiagnosticFinding{L::ok, "No stored DTCs reported in this snapshot."}));
    EXPECT_EQ(a.summary, "Readings look normal");
    // A healthy car whose log carries 0x43 data bytes gets no bogus codes.
    s->setRawLog("41 05 43\r41 0D 43\r");
    // Here 43 is 67 both times: 27 C coolant and a speed of 67. The log has no mode-03 answer, yet
    // the text about no stored codes still comes first, ahead of any finding on the measured
    // values.
    const auto healthy = obd(s);
    EXPECT_EQ(healthy.level, L::ok);
    EXPECT_EQ(healthy.findings.front().text, "No stored DTCs reported in this snapshot.");
}

} // namespace
