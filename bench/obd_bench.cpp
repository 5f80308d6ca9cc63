// Adapter-log decoder benchmark: decoding a realistic 4 KB adapter log (echo
// on, prompts, headers on and off, multi-frame VIN, trouble codes) and a
// 10 MB random paste, each decoded afresh (no cache).
//
// Targets, in processor time of the thread (wall time is printed beside):
// the 4 KB log under 0.2 ms, the 10 MB paste under 50 ms.
//
// Usage: obd_bench

#include "Services/Diagnostics/ELM327.h"
#include "support/ProcessFigures.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace dulvo;

namespace {

QString realisticLog()
{
    const QString session = QStringLiteral(
        "ATZ\r\r\rELM327 v1.5\r\r>ATE1\rOK\r\r>ATH1\rOK\r\r>ATSP0\rOK\r\r>0100\rSEARCHING...\r"
        "7E8 06 41 00 BE 3F A8 13 \r\r>0101\r7E8 06 41 01 00 07 E1 00 \r\r>0104\r7E8 03 41 04 3F \r\r>"
        "010C\r7E8 04 41 0C 0C 80 \r\r>010D\r7E8 03 41 0D 00 \r\r>0105\r7E8 03 41 05 5A \r\r>"
        "010F\r7E8 03 41 0F 3C \r\r>0111\r7E8 03 41 11 22 \r\r>0133\r7E8 03 41 33 65 \r\r>"
        "0142\r7E8 04 41 42 37 6E \r\r>0902\r7E8 10 14 49 02 01 31 44 34 \r7E8 21 47 50 30 30 52 35 35 \r"
        "7E8 22 4D 31 32 33 34 35 36 \r\r>03\r7E8 10 0A 43 04 01 33 01 71 \r7E8 21 03 00 C1 00 00 00 00 \r"
        "7E9 04 43 01 01 71 \r\r>ATH0\rOK\r\r>010C\r41 0C 0C 84 \r\r>0142\rNO DATA\r\r>");
    QString log;
    while (log.size() + session.size() <= 4096)
        log += session;
    while (log.size() < 4096)
        log += QStringLiteral("41 0D 00 \r\r>").left(4096 - log.size());
    return log;
}

QString randomPaste(qsizetype size)
{
    std::mt19937 rng(11);
    static const char kChars[] = "0123456789ABCDEFabcdef     \r\n>:.GHIJKLMNOPQRSTUVWXYZ-[]";
    std::uniform_int_distribution<int> pick(0, int(sizeof(kChars)) - 2);
    QString text(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        text[i] = QLatin1Char(kChars[pick(rng)]);
    return text;
}

template <class F> void measure(const char *what, int runs, double targetMs, F &&work)
{
    const bench::TimedRuns t = bench::timeRuns(runs, work);
    std::printf("%-34s runs %4d  processor min %9.4f ms  median %9.4f ms  max %9.4f ms, wall median %9.4f ms  "
                "(target < %.1f ms processor: %s)\n",
                what, runs, t.processor.min, t.processor.median, t.processor.max, t.wall.median, targetMs,
                t.processor.median < targetMs ? "met" : "MISSED");
}

} // namespace

int main()
{
    const QString log = realisticLog();
    const ObdLogValues check = ELM327Parser::decode(log);
    std::printf("4 KB log: %lld characters, rpm %.2f, VIN %s, %lld codes\n", (long long)log.size(),
                check.rpm.value_or(-1), qPrintable(check.vin), (long long)check.dtcCodes.size());
    volatile std::size_t sink = 0;
    measure("decode realistic 4 KB log", 2000, 0.2, [&] { sink = sink + ELM327Parser::decode(log).dtcCodes.size(); });

    const QString paste = randomPaste(10 * 1024 * 1024);
    measure("decode 10 MB random paste", 30, 50, [&] { sink = sink + ELM327Parser::decode(paste).dtcCodes.size(); });
    // The worst case: every line within the read prefix is an answer.
    const QString answers = QStringLiteral("7E8 04 41 0C 1A F8\r43 02 01 33 01 71\r").repeated(10 * 1024 * 1024 / 37);
    measure("decode 10 MB paste of answers", 30, 50, [&] { sink = sink + ELM327Parser::decode(answers).dtcCodes.size(); });
    return 0;
}
