// The sqlite3 command-line shell's .import of a CSV file, which the import
// benchmarks set ours beside: its wall time and, from the kernel's account
// of the children waited for, its processor time.
#pragma once

#include "ProcessFigures.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>
#include <sys/resource.h>

namespace dulvo::bench {

// Processor time of the children waited for so far.
inline double childrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct ShellImport {
    double wall = 0, cpu = 0;
    QByteArray rows; // the rows the table holds after, as the shell counts them
};

// The shell's .import of the CSV file at `csv`, its header skipped, into
// `table` (made by `createTable`) of a fresh database at `db`; nothing when
// the shell is not installed (scripts/install-deps.sh installs it).
inline std::optional<ShellImport> shellImport(const QString &csv, const QString &db, const QByteArray &createTable,
                                              const QByteArray &table)
{
    static const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty())
        return std::nullopt;
    QFile::remove(db);
    QProcess p;
    p.setProgram(sqlite);
    p.setArguments({db});
    const double cpu = childrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    p.start();
    p.write(createTable + ";\n");
    p.write(".import --csv --skip 1 '" + csv.toUtf8() + "' " + table + '\n');
    p.write("SELECT count(*) FROM " + table + ";\n");
    p.closeWriteChannel();
    p.waitForFinished(-1);
    ShellImport out;
    out.wall = seconds(t);
    out.cpu = childrenCpuSeconds() - cpu;
    out.rows = p.readAllStandardOutput().trimmed();
    return out;
}

} // namespace dulvo::bench
