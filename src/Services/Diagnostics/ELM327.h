#pragma once

// The OBD-II requests the diagnostics screens know, and the decoder of the text
// an ELM327-type adapter prints in answer to them.
//
// A log is read answer by answer, never as one run of bytes: each line is
// cleared of timestamps and direction markers, the CAN headers of answers
// (7E8 to 7EF, 18 DA F1 xx) and protocol control bytes are taken off,
// multi-frame answers (with or without headers) are put back together, and
// echoed requests (service 01 to 0A, whatever follows), prompts, AT replies
// and status words are no data. A value is read only from its own answer:
// the first mode-01 answer for its PID, the VIN only from a mode-09 PID-02
// answer of 17 printable characters, trouble codes only from whole answers
// whose first byte is 0x43. A short or cut answer gives no value; it never
// borrows bytes from the next one.
//
// Any text decodes in bounded time and memory: only the first
// ELM327Parser::kDecodedPrefix characters are read (up to the last line
// break in them), in one pass. Hex digits are ASCII only.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dulvo {

namespace ELM327 {

enum class PID {
    supported01To20,
    dtcStatus,
    engineLoad,
    rpm,
    vehicleSpeed,
    coolantTemperature,
    intakeTemperature,
    throttlePosition,
    barometricPressure,
    controlModuleVoltage,
    vin,
    storedDTCs,
};

// The twelve requests in the order they are listed.
std::span<const PID> allCases();
// The request as typed to the adapter: "010C", "0902", "03".
QString rawValue(PID pid);
inline QString id(PID pid) { return rawValue(pid); }
QString label(PID pid);
// Exact match, letter case included.
std::optional<PID> pidFromRawValue(const QString &raw);

} // namespace ELM327

using ObdBytes = std::vector<std::uint8_t>;

// Everything the screens read from one log, found in one pass.
struct ObdLogValues {
    std::optional<double> controlModuleVoltage; // V
    std::optional<double> rpm;
    std::optional<double> coolantTemperatureC;
    std::optional<double> intakeTemperatureC;
    std::optional<double> vehicleSpeedKPH;
    std::optional<double> engineLoadPercent;
    std::optional<double> throttlePositionPercent;
    std::optional<double> barometricPressureKPA;
    QString vin;                 // empty when the log holds no usable VIN answer
    bool hasTroubleCodeAnswer = false; // a mode-03 answer was found (it may list none)
    QStringList dtcCodes;        // in log order, control unit after control unit
};

namespace ELM327Parser {

inline constexpr qsizetype kDecodedPrefix = 256 * 1024;

// The answers of a log in log order, each from its service byte on
// (headers and protocol control bytes taken off, frames joined). Only
// positive answers (service byte 0x40 to 0x7E) are kept.
std::vector<ObdBytes> answers(QStringView log);

// The answers' bytes one after the other.
ObdBytes bytes(QStringView log);
// The data bytes of the first answer to `service`/`pid`; no value when
// there is none or it carries no data.
std::optional<ObdBytes> payloadBytes(QStringView log, std::uint8_t service,
                                     std::uint8_t pid);
std::optional<double> rpm(QStringView log);
std::optional<double> controlModuleVoltage(QStringView log);
std::optional<QString> vin(QStringView log);
QStringList dtcCodes(QStringView log);

// All of the above at once.
ObdLogValues decode(QStringView log);
ObdLogValues decode(const std::vector<ObdBytes> &answers);

// SAE J2012 text of one trouble code: 0x01 0x33 gives "P0133".
QString formatDTC(std::uint8_t a, std::uint8_t b);

} // namespace ELM327Parser

} // namespace dulvo
