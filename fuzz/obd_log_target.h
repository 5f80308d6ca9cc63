#pragma once

// The adapter-log decoder under any pasted text: it never fails, reads only
// whole answers, and whatever it reports stays within what the requests can
// carry. Shared by fuzz/obd_log_fuzz.cpp and tests/test_fuzz_obd_log.cpp.

#include "Services/Diagnostics/ELM327.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace dulvo::fuzz {

inline bool inRange(const std::optional<double> &v, double lo, double hi)
{
    return !v || (*v >= lo && *v <= hi);
}

inline bool obdLog(const uint8_t *data, size_t size)
{
    const QString log = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::vector<ObdBytes> answers = ELM327Parser::answers(log);
    for (const ObdBytes &a : answers)
        if (a.empty() || a[0] < 0x40 || a[0] >= 0x7F)
            return false;
    const ObdLogValues v = ELM327Parser::decode(log); // as the diagnostics forms decode a pasted log
    if (!inRange(v.rpm, 0, 16383.75) || !inRange(v.controlModuleVoltage, 0, 65.535)
        || !inRange(v.coolantTemperatureC, -40, 215) || !inRange(v.intakeTemperatureC, -40, 215)
        || !inRange(v.engineLoadPercent, 0, 100) || !inRange(v.throttlePositionPercent, 0, 100)
        || !inRange(v.vehicleSpeedKPH, 0, 255) || !inRange(v.barometricPressureKPA, 0, 255))
        return false;
    if (!v.vin.isEmpty()) {
        if (v.vin.size() != 17 || v.vin != v.vin.trimmed())
            return false;
        for (QChar c : v.vin)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return false;
    }
    if (!v.hasTroubleCodeAnswer && !v.dtcCodes.isEmpty())
        return false;
    for (const QString &code : v.dtcCodes) {
        if (code.size() != 5 || !QStringLiteral("PCBU").contains(code[0]) || code[1] < u'0' || code[1] > u'3')
            return false;
        if (code == QLatin1String("P0000"))
            return false;
    }
    // The operations of one value agree with the one-pass decode.
    if (ELM327Parser::rpm(log) != v.rpm || ELM327Parser::dtcCodes(log) != v.dtcCodes
        || ELM327Parser::vin(log).value_or(QString()) != v.vin)
        return false;
    return true;
}

} // namespace dulvo::fuzz
